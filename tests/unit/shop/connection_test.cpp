#include "host/shop/connection.h"
#include "tests/support/postgres.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using shop::Connection;
using shop::DatabaseError;
using shop::Fault;
using ::testing::HasSubstr;

namespace {

/// The fault that the call fails with; nothing when it does not.
template <class Call>
std::optional<Fault> faultOf(Call call)
{
    try {
        call();
    } catch (const DatabaseError& failure) {
        return failure.fault();
    }
    return {};
}

} // namespace

TEST(ShopConnection, GivesValuesBackAsTheyWere)
{
    const test_support::Postgres server;
    Connection database(server.address());
    database.run(u"CREATE TABLE public.kept (a bigint, b text, c bytea, d boolean, e text, f text)"_s);
    const QByteArray bytes("\0\xff'\\x", 5);
    const auto written =
        database.run(u"INSERT INTO public.kept VALUES ($1, $2, $3, $4, $5, $6)"_s,
                     {qint64{1} << 60, u"Чек ' \\ \""_s, bytes, true, QVariant(), QString()});
    EXPECT_EQ(written.changed, 1);
    const QVariantList row = database.run(u"SELECT a, b, c, d, e, f FROM public.kept"_s).rows.value(0);
    EXPECT_EQ(row, (QVariantList{qint64{1} << 60, u"Чек ' \\ \""_s, bytes, true, QVariant(), u""_s}));
}

TEST(ShopConnection, UndoesWhatWasNotCommitted)
{
    const test_support::Postgres server;
    Connection database(server.address());
    database.run(u"CREATE TABLE public.kept (a bigint)"_s);
    database.begin();
    database.run(u"INSERT INTO public.kept VALUES (1)"_s);
    database.rollback();
    database.begin();
    database.run(u"INSERT INTO public.kept VALUES (2)"_s);
    database.commit();
    EXPECT_EQ(server.sql(u"SELECT a FROM public.kept"_s), u"2");
}

TEST(ShopConnection, CommitsNothingAfterAFailureThatSomebodyCaught)
{
    const test_support::Postgres server;
    Connection database(server.address());
    database.run(u"CREATE TABLE public.kept (a bigint PRIMARY KEY)"_s);
    database.begin();
    database.run(u"INSERT INTO public.kept VALUES (1)"_s);
    EXPECT_EQ(faultOf([&] { database.run(u"INSERT INTO public.kept VALUES (1)"_s); }), Fault::Refused);
    EXPECT_EQ(faultOf([&] { database.commit(); }), Fault::Refused);
    EXPECT_EQ(server.sql(u"SELECT count(*) FROM public.kept"_s), u"0");
    EXPECT_FALSE(database.isInTransaction());
}

TEST(ShopConnection, SaysWhatTheDatabaseRefused)
{
    const test_support::Postgres server;
    Connection database(server.address());
    try {
        database.run(u"SELECT * FROM nowhere"_s);
        FAIL();
    } catch (const DatabaseError& failure) {
        EXPECT_EQ(failure.fault(), Fault::Refused);
        EXPECT_EQ(failure.state(), u"42P01");
        EXPECT_THAT(failure.what(), HasSubstr("nowhere"));
    }
    EXPECT_EQ(database.run(u"SELECT 1"_s).rows.size(), 1);
}

TEST(ShopConnection, ConnectsAnewAfterTheServerWasAway)
{
    test_support::Postgres server;
    Connection database(server.address());
    database.run(u"SELECT 1"_s);
    server.kill();
    EXPECT_EQ(faultOf([&] { database.run(u"SELECT 1"_s); }), Fault::Away);
    EXPECT_EQ(faultOf([&] { database.run(u"SELECT 1"_s); }), Fault::Away);
    server.start();
    EXPECT_EQ(database.run(u"SELECT 1"_s).rows.size(), 1);
}

TEST(ShopConnection, GoesOnWithNothingOfATransactionWhoseConnectionWasLost)
{
    test_support::Postgres server;
    Connection database(server.address());
    database.run(u"CREATE TABLE public.kept (a bigint)"_s);
    database.begin();
    database.run(u"INSERT INTO public.kept VALUES (1)"_s);
    server.kill();
    server.start();
    EXPECT_EQ(faultOf([&] { database.run(u"INSERT INTO public.kept VALUES (2)"_s); }), Fault::Away);
    EXPECT_EQ(faultOf([&] { database.run(u"INSERT INTO public.kept VALUES (3)"_s); }), Fault::Away)
        << "not on its own";
    EXPECT_EQ(faultOf([&] { database.commit(); }), Fault::Away);
    database.rollback();
    database.run(u"INSERT INTO public.kept VALUES (4)"_s);
    EXPECT_EQ(server.sql(u"SELECT a FROM public.kept"_s), u"4");
}

TEST(ShopConnection, WaitsNoLongerThanItsPatienceForAServerThatStandsStill)
{
    test_support::Postgres server;
    Connection database(server.address(), {.statement = 200ms});
    database.run(u"SELECT 1"_s);
    server.freeze();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(faultOf([&] { database.run(u"SELECT 1"_s); }), Fault::Away);
    EXPECT_LT(waited.elapsed(), 5000);
    server.thaw();
    EXPECT_EQ(database.run(u"SELECT 1"_s).rows.size(), 1);
}

TEST(ShopConnection, FailsAtOnceForAWhileAfterTheServerWasAway)
{
    test_support::Postgres server;
    server.kill();
    Connection database(server.address(), {.pause = 1h});
    EXPECT_EQ(faultOf([&] { database.run(u"SELECT 1"_s); }), Fault::Away);
    server.start();
    EXPECT_EQ(faultOf([&] { database.run(u"SELECT 1"_s); }), Fault::Away) << "a cashier waits once";
}

TEST(ShopConnection, HearsANoticeAndIsWokenByAStop)
{
    const test_support::Postgres server;
    Connection database(server.address());
    std::stop_source stop;
    database.waitForNotice(u"bell"_s, 1h, stop.get_token()); // listens
    server.sql(u"NOTIFY bell"_s);
    database.waitForNotice(u"bell"_s, 1h, stop.get_token());
    stop.request_stop();
    database.waitForNotice(u"bell"_s, 1h, stop.get_token());
    QElapsedTimer waited;
    waited.start();
    database.waitForNotice(u"bell"_s, 50ms, {});
    EXPECT_GE(waited.elapsed(), 40);
}

TEST(ShopConnection, TellsWhereItIsWithoutAPassword)
{
    EXPECT_EQ(Connection(u"postgresql://till:secret@db.example.com:6432/shop"_s).where(),
              u"shop db.example.com 6432");
}

TEST(ShopConnection, TakesAnAddressWithoutAPasswordOnly)
{
    for (const QString& right :
         {u"postgresql://till@a,b:6432/shop?sslmode=verify-full"_s, u"postgres://till@db/shop"_s})
        EXPECT_EQ(shop::faultOfDatabaseAddress(right), QString());
    EXPECT_THAT(shop::faultOfDatabaseAddress(u"postgresql://till:secret@db/shop"_s).toStdString(),
                HasSubstr("passfile"));
    EXPECT_THAT(shop::faultOfDatabaseAddress(u"postgresql://till@db/shop?password=secret"_s).toStdString(),
                HasSubstr("passfile"));
    for (const QString& wrong : {u"postgresql://till@db/shop?nonsense=1"_s, u"host=db"_s})
        EXPECT_EQ(shop::faultOfDatabaseAddress(wrong),
                  u"expected an address such as \"postgresql://till@db.example.com/shop\""_s);
}
