/*
 * Exercises the attribute runs of a text storage and the notifications it posts for edits. The
 * tests edit short strings, then read attributes back by position, along with the range they hold
 * over, or count the runs that remain. A recorder subscribed to one storage copies the mask, range
 * and length change at each notification, so a test can check both how many were posted and what
 * they said. It hears only edits made after it is constructed, so set-up edits come before it.
 */
#include "TextFixtures.h"

#include <gtest/gtest.h>

using namespace texttest;
using appkit::AttributeName;
using appkit::StorageAttributes;
using appkit::TextStorage;
using foundation::NotificationCenter;

namespace {

struct Posted {
    uint32_t mask;
    foundation::Range range;
    int64_t change;
};

// Records every edit notification of one storage.
struct EditRecorder {
    // The callback keeps this recorder's address and a reference to the storage, so the recorder
    // has to stay where it was built and the storage has to outlive it.
    explicit EditRecorder(TextStorage& storage)
        : observer(NotificationCenter::defaultCenter(),
                   NotificationCenter::defaultCenter().addObserver(TextStorage::DidProcessEditingNotification, &storage, [this, &storage](const foundation::Notification&) {
                       posted.push_back({ storage.editedMask(), storage.editedRange(), storage.changeInLength().value });
                   }))
    {
    }
    std::vector<Posted> posted;
    // Declared after the list, so the list exists before the subscription begins and is destroyed
    // only after this member.
    foundation::ScopedObserver observer;
};

struct ModuleLink {
    std::string name;
    int type;
};

StorageAttributes colored(graphics::Color color)
{
    StorageAttributes attributes;
    attributes.foregroundColor = color;
    return attributes;
}

} // namespace

TEST(TextStorageAttributes, AttributeChangesAnnounceOnlyAttributesAndKeepRunsApart)
{
    TextStorage storage(u"hello world");
    EditRecorder recorder(storage);
    storage.addAttributes(colored(graphics::Color::rgba(1, 0, 0)), R(6, 5));
    ASSERT_EQ(recorder.posted.size(), 1u);
    EXPECT_EQ(recorder.posted[0].mask, uint32_t(TextStorage::EditedAttributes));
    EXPECT_EQ(recorder.posted[0].range, R(6, 5));
    EXPECT_EQ(recorder.posted[0].change, 0);

    foundation::Range effective;
    EXPECT_EQ(storage.attributesAt(U(7), &effective).foregroundColor, graphics::Color::rgba(1, 0, 0));
    EXPECT_EQ(effective, R(6, 5));
    EXPECT_FALSE(storage.attributesAt(U(2), &effective).foregroundColor);
    // "hello " is six characters, so the uncoloured run stops exactly where the coloured one
    // starts.
    EXPECT_EQ(effective, R(0, 6));

    // Removing the colour joins the runs again; a range past the end is clipped.
    storage.removeAttribute(AttributeName::ForegroundColor, R(0, 100));
    EXPECT_EQ(storage.runs(R(0, 11)).size(), 1u);
    EXPECT_EQ(storage.string(), u"hello world");
}

TEST(TextStorageAttributes, InsertedCharactersTakeTheAttributesAroundThemOrTheGivenOnes)
{
    TextStorage storage(u"abcdef");
    const graphics::Color red = graphics::Color::rgba(1, 0, 0), blue = graphics::Color::rgba(0, 0, 1);
    storage.setAttributes(colored(red), R(2, 2)); // "cd" red
    struct Case {
        const char* what;
        foundation::Range replaced;
        std::u16string text;
        int64_t probe;
        std::optional<graphics::Color> expected;
    };
    const Case cases[] = {
        { "inside a run", R(3, 0), u"X", 3, red },
        { "right after a run: the character before", R(4, 0), u"Y", 4, red },
        { "right before a run: the character before", R(2, 0), u"Z", 2, std::nullopt },
        { "replacing: the first replaced character", R(2, 3), u"W", 2, red },
        { "at the very start: none before", R(0, 0), u"V", 0, std::nullopt },
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps "cd" red at 2 to 4, since the insertion of one case
        // would shift the offsets of the next.
        TextStorage copy(u"abcdef");
        copy.setAttributes(colored(red), R(2, 2));
        copy.replaceCharacters(c.replaced, c.text);
        EXPECT_EQ(copy.attributesAt(U(c.probe)).foregroundColor, c.expected) << c.what;
    }
    // Attributes given with the text win over those around it. The text becomes "12abcdef" and the
    // red run moves from 2 to 4, which is why 4 is probed below.
    storage.replaceCharacters(R(0, 0), u"12", colored(blue));
    EXPECT_EQ(storage.attributesAt(U(1)).foregroundColor, blue);
    EXPECT_EQ(storage.attributesAt(U(4)).foregroundColor, red);
    // Deleting a whole run leaves no empty run behind.
    storage.replaceCharacters(R(4, 2), u"");
    // What is left is "12abef": the blue "12" and one plain run, as "ab" and "ef" join once the
    // red between them is gone.
    EXPECT_EQ(storage.runs(R(0, storage.length().value)).size(), 2u);
}

TEST(TextStorageAttributes, LinkHoldsAnyObjectAndCharacterEditsAreBatched)
{
    TextStorage storage(u"require 'foo'");
    StorageAttributes linkAttributes;
    linkAttributes.link = appkit::makeTextLink(ModuleLink { "foo", 0 });
    linkAttributes.underlineStyle = graphics::UnderlineStyle::Single;
    linkAttributes.cursor = appkit::CursorKind::PointingHand;
    storage.addAttributes(linkAttributes, R(9, 3));
    const ModuleLink* link = appkit::textLinkValue<ModuleLink>(storage.attributesAt(U(10)).link);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->name, "foo");
    EXPECT_EQ(appkit::textLinkValue<int>(storage.attributesAt(U(10)).link), nullptr) << "another type reads as none";
    EXPECT_EQ(storage.attributesAt(U(2)).link, nullptr);

    EditRecorder recorder(storage);
    storage.beginEditing();
    storage.removeAttribute(AttributeName::Link, R(0, 13));
    storage.replaceCharacters(R(0, 0), u"x = ");
    // The four characters just inserted moved the end of the text from 13 to 17, so this appends.
    storage.replaceCharacters(R(17, 0), u"\n");
    storage.endEditing();
    ASSERT_EQ(recorder.posted.size(), 1u);
    EXPECT_EQ(recorder.posted[0].mask, uint32_t(TextStorage::EditedAttributes | TextStorage::EditedCharacters));
    EXPECT_EQ(recorder.posted[0].change, 5);
    // The range is in offsets of the final text: the attribute change over 0 to 13 has grown to 17
    // with the insertion, and the newline at 17 extends it to 18.
    EXPECT_EQ(recorder.posted[0].range, R(0, 18));
}
