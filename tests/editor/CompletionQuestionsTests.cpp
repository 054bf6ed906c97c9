// The text view's two completion questions: with a delegate on the code view they are the
// delegate's answers (the pop-up's set as given, the index never written), without one the text's
// own words wrapped for the pop-up.

#include "EditorHarness.h"

#include <gtest/gtest.h>

using namespace editor;
using namespace editor::testing;
using foundation::Range;
using foundation::Utf16Offset;

namespace {

// Answers fixed offers and records the questions (unit tests only: the application's delegate is
// the completion engine's).
struct FixedDelegate final : QKAutoCompleteDelegate {
    Range range { Utf16Offset(4), Utf16Offset(2) };
    QKAutoCompletionSet set;
    std::vector<Range> askedFor;
    std::vector<bool> gotIndex;
    Range rangeForUserCompletion() override { return range; }
    QKAutoCompletionSet completionsForPartialWordRange(Range asked, int64_t* index) override
    {
        askedFor.push_back(asked);
        gotIndex.push_back(index != nullptr);
        return set;
    }
};

} // namespace

TEST(CompletionQuestions, ADelegateAnswersBothQuestionsAndItsSetReachesThePopUpUnchanged)
{
    CodeViewHarness harness;
    harness.text().setString(u"x = la");
    auto delegate = std::make_shared<FixedDelegate>();
    delegate->set.selection = false;
    delegate->set.completions = { QKAutoCompletion("layer", "layer", std::string("layer"), false),
                                  QKAutoCompletion("last: ", "number", std::nullopt, true) };
    harness.codeView->setAutoCompleteDelegate(delegate);

    EXPECT_EQ(harness.text().rangeForUserCompletion(), R(4, 2));
    int64_t index = 77;
    QKAutoCompletionSet set = harness.text().completionSetForPartialWordRange(R(4, 2), &index);
    EXPECT_EQ(index, 77) << "the preselection travels in the set, never through the index";
    EXPECT_FALSE(set.selection);
    ASSERT_EQ(set.completions.size(), 2u);
    EXPECT_EQ(set.completions[1].word, "last: ");
    EXPECT_TRUE(set.completions[1].isUsedObjectKey);
    EXPECT_EQ(set.completions[0].codeTypeID, std::optional<std::string>("layer"));

    // The text system's question gets the same words in the same order.
    long plainIndex = 5;
    std::vector<foundation::UString> words = harness.text().completionsForPartialWordRange(R(4, 2), &plainIndex);
    EXPECT_EQ(words, (std::vector<foundation::UString> { u"layer", u"last: " }));
    EXPECT_EQ(plainIndex, 5);
    EXPECT_EQ(delegate->askedFor, (std::vector<Range> { R(4, 2), R(4, 2) }));
    EXPECT_EQ(delegate->gotIndex, (std::vector<bool> { false, false }));

    // A not-found range is handed on as it is.
    delegate->range = Range::notFound();
    EXPECT_TRUE(harness.text().rangeForUserCompletion().isNotFound());
}

TEST(CompletionQuestions, WithoutADelegateTheTextsOwnWordsOpenWithTheFirstChosen)
{
    CodeViewHarness harness;
    harness.text().setString(u"layerName = 1\nlabel = 2\nlayer = 3\nla");
    harness.text().setSelectedRange(R(int64_t(harness.text().string().size()), 0));
    Range range = harness.text().rangeForUserCompletion();
    ASSERT_EQ(range, R(int64_t(harness.text().string().size()) - 2, 2));
    QKAutoCompletionSet set = harness.text().completionSetForPartialWordRange(range, nullptr);
    EXPECT_TRUE(set.selection);
    std::vector<std::string> words;
    for (const QKAutoCompletion& item : set.completions) {
        words.push_back(item.word);
        EXPECT_EQ(item.type, "") << item.word;
        EXPECT_EQ(item.codeTypeID, std::nullopt) << item.word;
        EXPECT_FALSE(item.isUsedObjectKey) << item.word;
    }
    std::vector<std::string> base;
    for (const auto& word : harness.text().appkit::TextView::completionsForPartialWordRange(range, nullptr))
        base.push_back(foundation::toUtf8(word));
    EXPECT_EQ(words, base);
    EXPECT_EQ(words, (std::vector<std::string> { "label", "layer", "layerName" }));
}
