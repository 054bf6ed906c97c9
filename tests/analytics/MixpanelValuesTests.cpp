// What a batch becomes on the wire: JSON-ready values (dates as UTC text, non-finite numbers as
// null), base64 and the percent escapes of the "data" field.

#include "analytics/MixpanelValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace analytics;

TEST(MixpanelValues, Base64FollowsTheStandardAlphabetAndPadding)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\xfb\xff\xbf", 3), "+/+/" },
        { std::string("\0\0\0", 3), "AAAA" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mp_base64EncodedString(c.bytes), c.text) << c.text;
        EXPECT_EQ(mp_dataFromBase64String(c.text), c.bytes) << c.text;
        EXPECT_EQ(mp_base64EncodedString(c.bytes).size(), (c.bytes.size() + 2) / 3 * 4);
    }
}

TEST(MixpanelValues, Base64LineBreaksAndLenientDecoding)
{
    const std::string bytes(100, 'x');
    const std::string broken = mp_base64EncodedString(bytes, true);
    // 100 bytes give 136 characters: two full lines of 64 and one of 8, never a break at the end.
    ASSERT_EQ(broken.size(), 136u + 4u);
    EXPECT_EQ(broken.substr(64, 2), "\r\n");
    EXPECT_EQ(broken.substr(130, 2), "\r\n");
    EXPECT_NE(broken.substr(broken.size() - 2), "\r\n");
    EXPECT_EQ(mp_dataFromBase64String(broken), bytes);
    EXPECT_EQ(mp_base64EncodedString(std::string(48, 'y'), true).find('\r'), std::string::npos);

    // Padding and white space are skipped; a last group of one character gives nothing.
    EXPECT_EQ(mp_dataFromBase64String(" Zm 9v\nYg "), "foob");
    EXPECT_EQ(mp_dataFromBase64String("Zm9vY"), "foo");
}

TEST(MixpanelValues, PercentEscapesChangeExactlyPlusSlashAndEquals)
{
    EXPECT_EQ(percentEscape("Az09+/="), "Az09%2B%2F%3D");
    EXPECT_EQ(percentEscape("!*'();:@&=+$,/?%#[] -._~"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20-._~");
}

TEST(MixpanelValues, DatesAreSentInUtcWithMillisecondsWhateverTheTimeZone)
{
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    // Fourteen hours ahead of UTC: a local date would show another day.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        { 0.0, "1970-01-01T00:00:00.000Z" },
        { 1700000000.1234, "2023-11-14T22:13:20.123Z" },
        { 1700000000.9999, "2023-11-14T22:13:20.999Z" },
        { 951782400.5, "2000-02-29T00:00:00.500Z" },
        { -0.5, "1969-12-31T23:59:59.500Z" },
        // Dates beyond four-digit years are held at the ends of that range.
        { 1e300, "9999-12-31T23:59:59.999Z" },
        { -1e300, "0001-01-01T00:00:00.000Z" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDate(c.seconds), c.text);
        EXPECT_EQ(JSONSerializableObjectForObject(Json { { "when", dateValue(c.seconds) } })["when"], c.text);
    }
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(MixpanelValues, JsonReadyValuesKeepWhatJsonHoldsAndLoseOnlyWhatItCannot)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Json value {
        { "text", "héllo" },
        { "count", 3 },
        { "big", 18446744073709551615ull },
        { "ratio", 0.25 },
        { "flag", false },
        { "none", nullptr },
        { "nested", Json::array({ 1, nan, Json { { "deep", inf } }, dateValue(86400.0) }) },
        { "bytes", Json::binary({ 1, 2, 3, 4, 5 }) },
        { "bad", nan },
    };
    Json converted = JSONSerializableObjectForObject(value);
    EXPECT_EQ(converted["text"], "héllo");
    EXPECT_EQ(converted["count"], 3);
    EXPECT_EQ(converted["big"], 18446744073709551615ull);
    EXPECT_EQ(converted["ratio"], 0.25);
    EXPECT_EQ(converted["flag"], false);
    EXPECT_TRUE(converted["none"].is_null());
    // A number that is not finite becomes null where it is; its neighbours are kept.
    EXPECT_EQ(converted["nested"], Json::parse(R"([1, null, {"deep": null}, "1970-01-02T00:00:00.000Z"])"));
    EXPECT_TRUE(converted["bad"].is_null());
    EXPECT_EQ(converted["bytes"], "<01020304 05>");

    // The whole batch is still sent: the JSON parses back.
    const std::string json = JSONSerializeObject(value);
    EXPECT_TRUE(foundation::parseJson(json).has_value()) << json;
    // Compact: no white space added.
    EXPECT_EQ(json, converted.dump());
}

TEST(MixpanelValues, TextThatIsNotUtf8DoesNotCostTheBatch)
{
    Json batch = Json::array({ Json { { "event", "ok" } }, Json { { "event", std::string("bad \xff name") } } });
    const std::string data = encodeAPIData(batch);
    ASSERT_FALSE(data.empty());
    std::string unescaped;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '%') {
            unescaped += static_cast<char>(std::stoi(data.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            unescaped += data[i];
        }
    }
    auto decoded = foundation::parseJson(mp_dataFromBase64String(unescaped));
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0]["event"], "ok");
    EXPECT_EQ((*decoded)[1]["event"], "bad \xef\xbf\xbd name");
}
