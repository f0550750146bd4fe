#include "tests/journey/till/tillprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace tilltest {

namespace {

/// A configuration, and what is said of it.
class TillConfigCheck : public testing::Test
{
protected:
    void configure(const QByteArray& content) const
    {
        QFile::setPermissions(files.write(u"till.toml"_s, content), QFile::ReadOwner | QFile::WriteOwner);
    }

    [[nodiscard]] Ran check(const QStringList& more = {}) const
    {
        return run(QStringList{u"config"_s, u"check"_s, file} + more);
    }

    /// Each line that is said of that configuration, which begins with the file's name as "F".
    [[nodiscard]] std::vector<std::string> said(const QByteArray& content) const
    {
        configure(content);
        const Ran ran = check();
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(ran.status, ran.out.endsWith(": nothing is wrong\n") ? 0 : 1);
        std::vector<std::string> lines;
        for (QByteArray& line : ran.out.trimmed().split('\n'))
            lines.push_back(line.replace(file.toUtf8(), "F").toStdString());
        return lines;
    }

    const Files files;
    const QString file = files.path(u"till.toml"_s);
};

struct Value
{
    QByteArray table;
    QByteArray line;
    const char* complaint; ///< behind "F:2: "
};

const char* const badAddress =
    "KYRLoyalty:serverUrl: expected an address that begins with http:// or https://";
const char* const noHost = "KYRLoyalty:serverUrl: expected an address with the name of a host";
const char* const badRatio = "KYRLoyalty:bonusRatio: expected two numbers above 0 with a colon, such as";
const char* const badTimeout = "KYRLoyalty:timeout: expected seconds above 0, such as 10";
const char* const badAlarm = "Till:alarmAfterMinutes: expected minutes above 0, such as 60";
const char* const badLevel = "Till:logLevel: expected debug, info, warning or error";

const QList<Value> badValues{
    {"KYRLoyalty", "timeout = 0", badTimeout},
    {"KYRLoyalty", "timeout = -5", badTimeout},
    {"KYRLoyalty", "bonusRatio = '0:1'", badRatio},
    {"KYRLoyalty", "bonusRatio = '1:0'", badRatio},
    {"KYRLoyalty", "bonusRatio = '-10:1'", badRatio},
    {"KYRLoyalty", "bonusRatio = '-10:-1'", badRatio},
    {"KYRLoyalty", "bonusRatio = '10'", badRatio},
    {"KYRLoyalty", "bonusRatio = '1:2:3'", badRatio},
    {"KYRLoyalty", "bonusRatio = 'a:1'", badRatio},
    {"KYRLoyalty", "bonusRatio = '1,5:1'", badRatio},
    {"KYRLoyalty", "bonusRatio = 'inf:1'", badRatio},
    {"KYRLoyalty", "bonusRatio = '1:inf'", badRatio},
    {"KYRLoyalty", "bonusRatio = 'nan:1'", badRatio},
    {"KYRLoyalty", "bonusRatio = ''", badRatio},
    {"KYRLoyalty", "serverUrl = 'loyalty.example.com/api'", badAddress},
    {"KYRLoyalty", "serverUrl = 'loyalty.example.com:8080'", badAddress},
    {"KYRLoyalty", "serverUrl = 'ftp://loyalty.example.com/'", badAddress},
    {"KYRLoyalty", "serverUrl = 'http:///api'", noHost},
    {"KYRLoyalty", "serverUrl = 'http://ex ample/'", noHost},
    {"KYRLoyalty", "serverUrl = 'http://127.0.0.1:1/?a=b'", "KYRLoyalty:serverUrl: a '?' or '#' in"},
    {"Till", "alarmAfterMinutes = 0", badAlarm},
    {"Till", "keepDays = -1", "Till:keepDays: expected days, such as 400, or 0 for ever"},
    {"Till", "keepDays = '1 year'", "Till:keepDays: expected a whole number: days to keep"},
    {"Till", "keepJournalDays = -90", "Till:keepJournalDays: expected days, such as 90, or 0 for ever"},
    {"Till", "logLevel = 'loud'", badLevel},
    {"Till", "logLevel = 'Info'", badLevel},
    {"Till", "weightPrefixes = '22, 2'", "Till:weightPrefixes: expected two digits each"},
    {"Till", "passwordFile = 'none'", "Till:passwordFile: "},
};

} // namespace

TEST_F(TillConfigCheck, FindsNothingWrongWithWhatIsRight)
{
    EXPECT_THAT(said({}), ElementsAre("F: nothing is wrong"));
    for (const QByteArray& line :
         {"bonusRatio = '0.5:1'"_ba, "bonusRatio = ' 10 : 1 '"_ba, "timeout = 1"_ba, "serverUrl = ''"_ba,
          "serverUrl = 'HTTPS://loyalty.example.com:8443/api'"_ba, "serverUrl = 'http://[::1]:8080'"_ba,
          "serverUrl = 'http://shop:hush@example.com/'"_ba,
          "[Till]\nkeepDays = 0\nkeepJournalDays = 0\nlogLevel = ''\nalarmAfterMinutes = 1"_ba})
        EXPECT_THAT(said("[KYRLoyalty]\n" + line + '\n'), ElementsAre("F: nothing is wrong"))
            << line.toStdString();
}

TEST_F(TillConfigCheck, TellsEachMistakeWithFileLineKeyAndWhatToDo)
{
    static_cast<void>(files.write(u"goods.csv"_s, "article,barcodes,name,price,unit,button\n1,,,5,,\n"));
    const auto lines = said(R"([KYRLoyalty]
serverUrl = "loyalty.example.com"
timeout = "3"
bonusRatio = "0:1"
password = "hush-hush"
pasword = "hush-hush"
[Till]
cardPrefixes = "22"
weightPrefixes = "22"
passwordFile = "password"
language = "xx"
goods = "goods.csv"
)");
    EXPECT_THAT(
        lines,
        ElementsAre(
            "F:2: KYRLoyalty:serverUrl: expected an address that begins with http:// or https://",
            "→ write it whole, such as \"https://loyalty.example.com/\"",
            "F:3: KYRLoyalty:timeout: expected a whole number: seconds to wait for an answer, such as 10",
            "F:4: KYRLoyalty:bonusRatio: expected two numbers above 0 with a colon, such as \"10:1\"",
            StartsWith("F:6: KYRLoyalty:pasword: unknown key; expected one of "),
            "F:10: Till:passwordFile: KYRLoyalty:password and Till:passwordFile both say the password",
            "→ keep one", "F:9: Till:weightPrefixes: 22 is also how cards begin",
            "→ take it away here or in Till:cardPrefixes",
            StartsWith("F:11: Till:language: there is no language \"xx\"; there are: "),
            "F:12: Till:goods: " + files.path(u"goods.csv"_s).toStdString() +
                ":2: name: is empty; each thing needs one"));
    for (const std::string& line : lines)
        EXPECT_THAT(line, Not(HasSubstr("hush")));
}

TEST_F(TillConfigCheck, AndEachStartRefuseTheSameValues)
{
    for (const auto& [table, line, complaint] : badValues) {
        const QByteArray content = '[' + table + "]\n" + line + '\n';
        const auto lines = said(content);
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines[0], StartsWith(std::string("F:2: ") + complaint)) << line.toStdString();
        const Ran start = run({u"shell"_s, u"--config"_s, file});
        EXPECT_EQ(start.status, 2) << line.toStdString();
        EXPECT_EQ(start.out, "");
        EXPECT_THAT(start.err.toStdString(), StartsWith(file.toStdString() + ":2: " + complaint));
    }
}

TEST_F(TillConfigCheck, AScenariosOwnConfigurationIsRefusedForTheSameValues)
{
    for (const QJsonObject& config :
         {QJsonObject{{u"KYRLoyalty:timeout"_s, 0}}, QJsonObject{{u"KYRLoyalty:bonusRatio"_s, u"0:1"_s}},
          QJsonObject{{u"KYRLoyalty:serverUrl"_s, u"http://127.0.0.1:1/?a"_s}},
          QJsonObject{{u"KYRLoyalty:serverUrl"_s, u"127.0.0.1:1"_s}},
          QJsonObject{{u"Till:logLevel"_s, u"loud"_s}}}) {
        const Ran ran = runSteps(sale, {}, config);
        const std::string key = config.constBegin().key().toStdString();
        EXPECT_EQ(ran.status, 2);
        EXPECT_THAT(ran.err.toStdString(), AllOf(HasSubstr("s.json:"), HasSubstr(key + ": ")));
    }
}

TEST_F(TillConfigCheck, TellsWhatIsNoTomlWithItsLine)
{
    EXPECT_THAT(said("[KYRLoyalty]\ntimeout 5\n"), ElementsAre(StartsWith("F:2: is not TOML: ")));
}

TEST_F(TillConfigCheck, TellsAFileThatOthersMayUse)
{
    configure("[KYRLoyalty]\npassword = 'hush'\n");
    QFile::setPermissions(file, QFile::Permissions(0x6644));
    EXPECT_EQ(check().out, file.toUtf8() +
                               ": holds the password, and others than its owner may read it\n→ "
                               "chmod 600 " +
                               file.toUtf8() + '\n');
    QFile::setPermissions(file, QFile::Permissions(0x6666));
    EXPECT_THAT(check().out.toStdString(), HasSubstr("→ mend it with: chmod go-w "));
}

TEST_F(TillConfigCheck, TellsItInJson)
{
    configure("\n[KYRLoyalty]\nserverUrl = 'x'\n");
    const Ran ran = check({u"--json"_s});
    EXPECT_EQ(ran.status, 1);
    const QJsonObject report = QJsonDocument::fromJson(ran.out).object();
    EXPECT_FALSE(report[u"ok"_s].toBool(true));
    ASSERT_EQ(report[u"problems"_s].toArray().size(), 1);
    EXPECT_EQ(report[u"problems"_s][0].toObject(),
              (QJsonObject{{u"file"_s, file},
                           {u"line"_s, 3},
                           {u"key"_s, u"KYRLoyalty:serverUrl"_s},
                           {u"text"_s, u"expected an address that begins with http:// or https://"_s},
                           {u"remedy"_s, u"write it whole, such as \"https://loyalty.example.com/\""_s}}));
    configure({});
    EXPECT_EQ(check({u"--json"_s}).out, "{\"file\":\"" + file.toUtf8() + "\",\"ok\":true,\"problems\":[]}\n");
}

TEST_F(TillConfigCheck, ReadsTheFileOfItsArgumentElseThatOfTheOption)
{
    configure("[KYRLoyalty]\ntimeout = 0\n");
    const QString good = files.write(u"good.toml"_s, {});
    EXPECT_EQ(run({u"config"_s, u"check"_s, u"--config"_s, file}).status, 1);
    EXPECT_EQ(run({u"config"_s, u"check"_s, u"--config"_s, file, good}).status, 0);
    const Ran none = run({u"config"_s, u"check"_s});
    EXPECT_EQ(none.status, 2);
    EXPECT_THAT(none.err.toStdString(),
                HasSubstr("config check: which file? there is none at /nonexistent/till.toml or "
                          "/nonexistent/kyr-loyalty/till.toml; name it"));
    const Ran missing = run({u"config"_s, u"check"_s, u"/nowhere.toml"_s});
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err.toStdString(), HasSubstr("/nowhere.toml: cannot be read: No such file"));
}

} // namespace tilltest
