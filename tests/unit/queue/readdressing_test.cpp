#include "host/queue/readdressing.h"

#include "host/queue/messagequeue.h"
#include "host/storage/journal.h"
#include "tests/unit/storage/scene.h"

#include <QUrl>

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using testing::ElementsAre;

namespace {

class Readdressing : public test_support::Storage
{
protected:
    static QVariantMap message(const QVariant& url)
    {
        return {{u"method"_s, u"POST"_s},
                {u"headers"_s, QVariantMap{{u"Authorization"_s, u"Basic x"_s}}},
                {u"body"_s, QByteArray("{\"n\":\0 1}", 9)},
                {u"timeout"_s, 10},
                {u"url"_s, url}};
    }

    qint64 add(const QVariant& url)
    {
        return queue.enqueue(u"kyrloyalty"_s, u"R-1"_s, message(url), u"text"_s);
    }

    /// Those for "old" go to "new".
    static std::optional<QUrl> moved(const QUrl& url)
    {
        if (url.host() != u"old"_s)
            return std::nullopt;
        QUrl other = url;
        other.setHost(u"new"_s);
        return other;
    }

    /// Everything of the queue's rows but the message itself.
    [[nodiscard]] QList<QVariantList> rest() const
    {
        return raw.run(u"SELECT id, queue, receipt, enqueued, text, parked, attempts, error, due, head "
                       "FROM queued ORDER BY id"_s);
    }

    MessageQueue queue;
    const test_support::RawDatabase raw{path(u"till.sqlite"_s)};
};

} // namespace

TEST_F(Readdressing, ChangesNothingButTheUrlOfThoseThatMove)
{
    const qint64 waiting = add(u"http://old/v2/x"_s);
    const qint64 other = add(u"http://other/v2/x"_s);
    const qint64 parked = add(QUrl(u"http://old/v2/y"_s));
    queue.park(parked, {.code = 404, .error = u"not there"_s, .milliseconds = 0});
    queue.failed(waiting, {.code = 1, .error = u"away"_s, .milliseconds = 0},
                 QDateTime::currentDateTimeUtc().addSecs(60));
    const QList<QVariantList> before = rest();

    EXPECT_EQ(network::readdress(moved), 2);
    EXPECT_EQ(rest(), before);
    EXPECT_EQ(queue.find(waiting)->message, message(u"http://new/v2/x"_s));
    EXPECT_EQ(queue.find(other)->message, message(u"http://other/v2/x"_s));
    EXPECT_EQ(queue.find(parked)->message, message(QUrl(u"http://new/v2/y"_s))) << "of the same type";
    EXPECT_EQ(network::readdress(moved), 0) << "none is for the old one any more";
}

TEST_F(Readdressing, IsToldInTheReceiptsJournal)
{
    const qint64 id = add(u"http://user:hush@old/v2/payment"_s);
    network::readdress(moved);
    const storage::JournalEntry last = storage::Journal().of(u"R-1"_s).last();
    EXPECT_EQ(last.event, u"readdressed"_s);
    EXPECT_EQ(last.operation, u"payment"_s);
    EXPECT_EQ(last.message, id);
    EXPECT_EQ(last.code, 0) << "nobody answered";
    EXPECT_EQ(last.milliseconds, 0);
    EXPECT_EQ(last.detail, u"http://new/v2/payment"_s);
}

TEST_F(Readdressing, IsToldInNoJournalOfAMessageOfNoReceipt)
{
    queue.enqueue(u"kyrloyalty"_s, {}, message(u"http://old/v2/x"_s), {});
    EXPECT_EQ(network::readdress(moved), 1);
    EXPECT_EQ(storage::Journal().of({}).size(), 0);
}

TEST_F(Readdressing, LeavesADamagedMessageAsItLies)
{
    add(u"http://old/v2/x"_s);
    const qint64 whole = add(u"http://old/v2/y"_s);
    test_support::flipABit(path(u"till.sqlite"_s), u"queued"_s, u"message"_s, u"id = 1"_s);
    const auto lies = [this] { return raw.run(u"SELECT message FROM queued WHERE id = 1"_s); };
    const auto before = lies();
    EXPECT_EQ(network::readdress(moved), 1);
    EXPECT_EQ(lies(), before);
    EXPECT_EQ(queue.find(whole)->message[u"url"_s], u"http://new/v2/y"_s);
    EXPECT_EQ(network::readdress([](const QUrl&) { return QUrl(u"http://all/v2/y"_s); }), 1);
    EXPECT_EQ(lies(), before) << "wherever all others go";
}

TEST_F(Readdressing, KeepsWhatIsWrittenAsANumberInAnAddress)
{
    const qint64 id = add(u"http://old/v2/a%20b%2Fc"_s);
    EXPECT_EQ(network::readdress(moved), 1);
    EXPECT_EQ(queue.find(id)->message[u"url"_s], u"http://new/v2/a%20b%2Fc"_s);
}

TEST_F(Readdressing, IsOneCommit)
{
    add(u"http://old/v2/x"_s);
    add(u"http://old/v2/y"_s);
    const auto failing = [](const QUrl& url) {
        if (url.fileName() == u"y"_s)
            throw std::runtime_error("stop");
        return moved(url);
    };
    EXPECT_THROW(network::readdress(failing), std::runtime_error);
    EXPECT_EQ(queue.find(1)->message, message(u"http://old/v2/x"_s));
    EXPECT_EQ(storage::Journal().of(u"R-1"_s).size(), 2) << "that they were queued";
}
