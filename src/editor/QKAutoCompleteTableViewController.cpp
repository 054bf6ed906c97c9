/*
 * Turns the source's offers into table rows and keeps fonts, column order and scroll position in
 * step with it. The factory builds the views, registers the list as data source and delegate, and
 * fills the column order; the row callbacks then build each row from the current offers. A reload
 * first moves the old cells into a pool keyed by column identifier, from which new rows take
 * theirs. Selection moves here, but choosing an offer is handed back to the source. The word and
 * type columns start with width 0, and cells are placed again after a width change only when the
 * layout method is called.
 */
#include "editor/QKAutoCompleteTableViewController.h"

#include "editor/EditorDefaults.h"
#include "editor/QKAutoCompleteIconView.h"
#include "editor/QKAutoCompleteTableRowView.h"
#include "editor/QKAutoCompleteTextFieldWrappingView.h"
#include "platform/appkit/ClipView.h"
#include "platform/graphics/ColorExtras.h"

#include <algorithm>

namespace editor {

namespace {

// The list's table: a click on a row selects it, then chooses it.
class ClickableTableView : public appkit::TableView {
public:
    using appkit::TableView::TableView;
    std::function<void()> onClick;
    void mouseDown(const appkit::Event& event) override
    {
        // The base class handles the click first, so the selection is up to date when it is
        // tested; with no row selected nothing is chosen.
        appkit::TableView::mouseDown(event);
        if (onClick && selectedRow() >= 0)
            onClick();
    }
};

// The content of one row: the cells of the columns side by side, in column order.
class RowCellsView : public appkit::View {
public:
    explicit RowCellsView(QKAutoCompleteTableViewController& list) : m_list(list) {}
    bool isFlipped() const override { return true; }
    void setFrameSize(graphics::Size size) override
    {
        appkit::View::setFrameSize(size);
        // Cell heights come from this view's bounds, so each resize has to place the cells again.
        layoutCells();
    }
    void layoutCells()
    {
        const auto& columns = m_list.tableColumns();
        double x = 0;
        // Cells and columns are matched by index, which relies on viewForRow adding the cells in
        // column order; the loop stops at the shorter list. With widths 120 and 60 the cells start
        // at 0 and 126, and a third would start at 192.
        for (size_t i = 0; i < subviews().size() && i < columns.size(); ++i) {
            subviews()[i]->setFrame({ x, 0, columns[i]->width, bounds().height() });
            x += columns[i]->width + QKAutoCompleteTableViewController::kIntercellSpacing;
        }
    }

private:
    QKAutoCompleteTableViewController& m_list;
};

// Finds the pool key of a cell through its concrete class. Any other view yields the empty string,
// which reloadData takes as "do not keep"; that string is static so the returned reference stays
// valid.
const std::string& identifierOf(const appkit::View& cell)
{
    static const std::string none;
    if (auto* wrapping = dynamic_cast<const QKAutoCompleteTextFieldWrappingView*>(&cell))
        return wrapping->identifier();
    if (auto* icon = dynamic_cast<const QKAutoCompleteIconView*>(&cell))
        return icon->identifier();
    return none;
}

} // namespace

std::shared_ptr<QKAutoCompleteTableViewController> QKAutoCompleteTableViewController::make(QKAutoCompleteListSource& source)
{
    // The constructor is private, so std::make_shared cannot be used. The shared pointer must
    // exist before the weak data source and delegate references can be made from it, which is why
    // this wiring is not in the constructor.
    std::shared_ptr<QKAutoCompleteTableViewController> list(new QKAutoCompleteTableViewController(source));
    list->setup();
    list->m_tableView->setDataSource(std::weak_ptr<appkit::TableViewDataSource>(list));
    list->m_tableView->setDelegate(std::weak_ptr<appkit::TableViewDelegate>(list));
    list->setupObservers();
    list->update();
    return list;
}

QKAutoCompleteTableViewController::QKAutoCompleteTableViewController(QKAutoCompleteListSource& source)
    : m_source(&source)
{
}

QKAutoCompleteTableViewController::~QKAutoCompleteTableViewController()
{
    // The observer's callback captures this object, so it must be removed before the object goes
    // away.
    if (m_fontSizeObserver)
        m_source->defaults().removeObserver(*m_fontSizeObserver);
}

void QKAutoCompleteTableViewController::setup()
{
    auto table = std::make_shared<ClickableTableView>(graphics::Rect { 0, 0, 100, 100 });
    table->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    table->setAllowsEmptySelection(true);
    table->onClick = [this] { clickItem(); };
    m_tableView = table;

    m_wordColumn = { QKAutoCompleteWordColumnIdentifier, 0, appkit::ViewWidthSizable };
    m_typeColumn = { QKAutoCompleteTypeColumnIdentifier, 0, appkit::ViewWidthSizable };
    // The icon column is created only here, while update() looks at both the setting and the
    // column. Turning icons on later therefore adds no column to a list already built; turning
    // them off does remove it from the order.
    if (m_source->look().showTypeIcon)
        m_iconColumn = QKAutoCompleteTableColumn { QKAutoCompleteTypeIconColumnIdentifier, 20, appkit::ViewWidthSizable };

    m_scrollView = std::make_shared<QKOverlayScrollView>(graphics::Rect {});
    m_scrollView->setDocumentView(m_tableView);
    m_scrollView->setHasVerticalScroller(true);
    m_scrollView->setHasHorizontalScroller(false);
    m_scrollView->setAutohidesScrollers(true);
    m_scrollView->setScrollerStyle(appkit::ScrollerStyle::Overlay);
    m_scrollView->setScrollerKnobStyle(appkit::ScrollerKnobStyle::Light);
    m_scrollView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);

    rebuildTextAttributes();
}

void QKAutoCompleteTableViewController::rebuildTextAttributes()
{
    // Both attribute sets are started afresh, so nothing of the previous size remains. At editor
    // size 14 the word font is 14, the type font 13 and the type's line spacing 28.
    const double size = m_source->editorFontSize();
    m_normalTextAttributes = {};
    m_normalTextAttributes.font = graphics::Font::named(kEditorFontName, size);
    m_typeTextAttributes = {};
    m_typeTextAttributes.font = graphics::Font::named("RobotoMono-Italic", size - 1);
    graphics::ParagraphStyle style;
    style.alignment = graphics::TextAlignment::Right;
    style.lineSpacing = size * 2;
    m_typeTextAttributes.paragraphStyle = style;
}

void QKAutoCompleteTableViewController::setupObservers()
{
    m_fontSizeObserver = m_source->defaults().addObserver(QKCodeEditorFontSize, [this](const std::string&, const foundation::Json&) { codeFontSizeDidChange(); });
}

void QKAutoCompleteTableViewController::codeFontSizeDidChange()
{
    // The fonts come first because rowHeight() and the new cells read them. The reload comes last,
    // so the rows are built with the new fonts and the current column order.
    rebuildTextAttributes();
    m_source->listFontSizeDidChange();
    update();
    reloadData();
}

void QKAutoCompleteTableViewController::update()
{
    m_tableView->setWantsLayer(true);
    m_tableView->layer()->backgroundColor = m_source->look().windowColor;
    m_scrollView->setBackgroundColor(m_source->look().windowColor);
    // The list holds pointers to this object's own column members, so width changes made through
    // the accessors show up here without a rebuild. Only the order is decided: with the type on
    // the left and icons on the right it is type, word, icon.
    m_columns.clear();
    const bool icons = m_source->look().showTypeIcon && m_iconColumn;
    if (icons && m_source->look().typeIconOnLeft)
        m_columns.push_back(&*m_iconColumn);
    if (m_source->look().typeOnLeft) {
        m_columns.push_back(&m_typeColumn);
        m_columns.push_back(&m_wordColumn);
    } else {
        m_columns.push_back(&m_wordColumn);
        m_columns.push_back(&m_typeColumn);
    }
    if (icons && !m_source->look().typeIconOnLeft)
        m_columns.push_back(&*m_iconColumn);
}

double QKAutoCompleteTableViewController::rowHeight() const
{
    // The default size stands in while the attributes hold no font. A 14 point font gives rows 28
    // high.
    return 2 * (m_normalTextAttributes.font ? m_normalTextAttributes.font->pointSize() : kDefaultEditorFontSize);
}

int QKAutoCompleteTableViewController::numberOfRowsInTableView(appkit::TableView&)
{
    return int(m_source->autoCompletionSet().completions.size());
}

void QKAutoCompleteTableViewController::reloadData()
{
    // The cells of the rows about to go are kept for the rows about to come.
    for (int row = 0; row < m_tableView->numberOfRows(); ++row) {
        appkit::View* content = m_tableView->viewAtRow(row);
        if (!content)
            continue;
        while (!content->subviews().empty()) {
            // This copy keeps the cell alive once its parent lets go of it. Each pass takes one
            // cell from the back, so the loop ends when the row's content is empty.
            std::shared_ptr<appkit::View> cell = content->subviews().back();
            cell->removeFromSuperview();
            const std::string& identifier = identifierOf(*cell);
            if (!identifier.empty())
                m_reusableCells[identifier].push_back(std::move(cell));
        }
    }
    // Must follow the loop above: the cells have to be in the pool before the new rows ask for
    // them.
    m_tableView->reloadData();
}

std::shared_ptr<appkit::View> QKAutoCompleteTableViewController::makeViewWithIdentifier(const std::string& identifier)
{
    auto found = m_reusableCells.find(identifier);
    if (found == m_reusableCells.end() || found->second.empty())
        return nullptr;
    // The cell leaves the pool as it is handed out, so it cannot end up in two rows. Its old text
    // and colours are still on it, and the caller has to overwrite them.
    std::shared_ptr<appkit::View> cell = std::move(found->second.back());
    found->second.pop_back();
    return cell;
}

std::shared_ptr<appkit::View> QKAutoCompleteTableViewController::viewForRow(appkit::TableView&, int row)
{
    auto content = std::make_shared<RowCellsView>(*this);
    // A row outside the current offers gets no cells, and its content view is returned empty.
    for (const QKAutoCompleteTableColumn* column : m_columns)
        if (auto cell = viewForTableColumn(*column, row))
            content->addSubview(cell);
    return content;
}

std::shared_ptr<appkit::View> QKAutoCompleteTableViewController::viewForTableColumn(const QKAutoCompleteTableColumn& column, int row)
{
    const auto& offers = m_source->autoCompletionSet().completions;
    // The negative test comes first, since a negative row cast to size_t would become a huge
    // index.
    if (row < 0 || size_t(row) >= offers.size())
        return nullptr;
    const QKAutoCompletion& offer = offers[size_t(row)];

    // Without a pooled cell this is null, the casts below give null too, and a new cell is made.
    std::shared_ptr<appkit::View> reused = makeViewWithIdentifier(column.identifier);
    if (column.identifier == QKAutoCompleteTypeIconColumnIdentifier) {
        auto icon = std::dynamic_pointer_cast<QKAutoCompleteIconView>(reused);
        if (!icon) {
            icon = std::make_shared<QKAutoCompleteIconView>(m_source);
            icon->setIdentifier(column.identifier);
        }
        // Set for new and reused icons alike, since a reused one still holds the type of its
        // former row.
        icon->type = offer.type;
        return icon;
    }

    auto cell = std::dynamic_pointer_cast<QKAutoCompleteTextFieldWrappingView>(reused);
    if (!cell) {
        cell = std::make_shared<QKAutoCompleteTextFieldWrappingView>(m_source);
        cell->setIdentifier(column.identifier);
        // Set once, at creation: pooled cells return only to the column whose identifier they
        // carry, so a word cell stays a word cell.
        if (column.identifier == QKAutoCompleteWordColumnIdentifier)
            cell->textField().setAlignment(graphics::TextAlignment::Left);
    }
    QKAutoCompleteTextField& field = cell->textField();
    // A reused field keeps the colours of its former offer. The active colour is not assigned on
    // every path below, so without this reset an old type's colour could show on a new row.
    field.normalColor.reset();
    field.activeColor.reset();

    if (column.identifier == QKAutoCompleteWordColumnIdentifier) {
        graphics::AttributedString text(foundation::fromUtf8(offer.word), m_normalTextAttributes);
        // The part already typed shows in white.
        const int64_t typed = std::min(m_source->currentRangeForUserCompletion().length.value, text.length().value);
        // The typed length was cut to the word's length, so the range cannot run past the text.
        // With 3 units typed, "opacity" gets white on units 0 to 2. Since that run has its own
        // colour, the row state does not recolour it.
        if (typed > 0) {
            graphics::TextAttributes white;
            white.foregroundColor = graphics::Color::white();
            text.addAttributes(white, { foundation::Utf16Offset(0), foundation::Utf16Offset(typed) });
        }
        field.setAttributedStringValue(std::move(text));
        field.normalColor = m_source->look().autoCompleteWordColor;
        field.topConstraint = 0;
        field.leftConstraint = m_source->columnMargin() - 2;
    } else {
        field.setAttributedStringValue(graphics::AttributedString(foundation::fromUtf8(offer.type), m_typeTextAttributes));
        // With the setting off, or for a type without a colour, the active colour stays empty and
        // the field falls back to the owner's active word colour.
        if (m_source->look().typeActiveHasColor)
            field.activeColor = colorFromType(offer.type);
        field.normalColor = m_source->look().autoCompleteTypeNormalColor;
        field.topConstraint = 1;
        // The inset grows with the font: rows 28 high give 28 / 7 - 2 = 2.
        field.leftConstraint = rowHeight() / 7 - 2;
    }
    // Comes after both branches so that the dimmed colours replace whatever the word or type
    // column chose.
    if (offer.isUsedObjectKey) {
        field.normalColor = graphics::colorWithHexColorString("444444");
        field.activeColor = graphics::colorWithHexColorString("555555");
    }
    // The constraints are plain fields, so changing them moves nothing until the text field is
    // laid out again.
    cell->layoutTextField();
    return cell;
}

std::shared_ptr<appkit::TableRowView> QKAutoCompleteTableViewController::rowViewForRow(appkit::TableView&, int row)
{
    auto rowView = std::make_shared<QKAutoCompleteTableRowView>(m_source);
    const auto& offers = m_source->autoCompletionSet().completions;
    if (m_source->look().typeColorHasHighlight && row >= 0 && size_t(row) < offers.size()) {
        const QKAutoCompletion& offer = offers[size_t(row)];
        std::optional<graphics::Color> colour = colorFromType(offer.type);
        // A used key whose type has no colour gets clear rather than no value, so its bar is
        // filled but does not show.
        if (offer.isUsedObjectKey)
            colour = darkerColor(colour);
        rowView->typeColorHighlight = colour;
    }
    return rowView;
}

void QKAutoCompleteTableViewController::clickItem() { m_source->listDidChooseSelectedRow(); }

void QKAutoCompleteTableViewController::moveUpSelection()
{
    const int selected = m_tableView->selectedRow();
    // Covers both no selection (-1) and the first row, so moving up stops at the top.
    if (selected <= 0)
        return;
    m_tableView->selectRow(selected - 1);
    makeRowVisible(selected - 1);
}

void QKAutoCompleteTableViewController::moveDownSelection()
{
    const int selected = m_tableView->selectedRow();
    // With nothing selected, moving down starts at row 0. On the last row, or in an empty list,
    // the next index reaches the row count and nothing changes.
    const int next = selected < 0 ? 0 : selected + 1;
    if (next >= m_tableView->numberOfRows())
        return;
    m_tableView->selectRow(next);
    makeRowVisible(next);
}

void QKAutoCompleteTableViewController::makeRowVisible(int row)
{
    // Scrolls no further than needed to show the whole row. With rows 28 high and 280 visible from
    // offset 0, row 9 has its top at 252, exactly the limit, and nothing moves; row 10 at 280 is
    // past it, so the list scrolls to 280 + 28 - 280 = 28. A row above the visible part is brought
    // to the top edge instead.
    appkit::ClipView* clip = m_scrollView->contentView();
    const double h = rowHeight();
    const double top = row * h;
    const graphics::Rect visible = clip->bounds();
    if (visible.minY() > top)
        clip->scrollToPoint({ 0, top });
    else if (top > visible.height() - h + visible.minY())
        clip->scrollToPoint({ 0, top + h - visible.height() });
}

std::optional<graphics::Color> QKAutoCompleteTableViewController::colorFromType(const std::string& type)
{
    static const std::map<std::string, graphics::Color> colours {
        { "array", graphics::Color::rgba(0.42, 0.77, 0.93) },
        { "function", graphics::Color::rgba(0.42, 0.77, 0.93) },
        { "object", graphics::Color::rgba(0.42, 0.77, 0.93) },
        { "frame", graphics::Color::rgba(0.42, 0.77, 0.93) },
        { "point", graphics::Color::rgba(0.42, 0.77, 0.93) },
        { "rect", graphics::Color::rgba(0.42, 0.77, 0.93) },
        { "layer", graphics::Color::rgba(0.42, 0.77, 0.93) },
        { "boolean", graphics::Color::rgba(1.0, 0.76, 0.17) },
        { "language", graphics::Color::rgba(1.0, 0.76, 0.17) },
        { "constructor", graphics::Color::rgba(1.0, 0.76, 0.17) },
        { "number", graphics::Color::rgba(0.69, 0.56, 1.0) },
        { "string", graphics::Color::rgba(0.62, 0.9, 0.34) },
        { "color", graphics::Color::rgba(0.62, 0.9, 0.34) },
        { "any", graphics::Color::white() },
    };
    // The match is exact and case-sensitive; a type not in the table, such as the empty one of a
    // plain word, has no colour.
    auto found = colours.find(type);
    if (found == colours.end())
        return std::nullopt;
    return found->second;
}

graphics::Color QKAutoCompleteTableViewController::darkerColor(std::optional<graphics::Color> color)
{
    if (!color)
        return graphics::Color::clear();
    if (*color == graphics::Color::white())
        return graphics::Color::rgba(0.7, 0.7, 0.7, 1);
    double hue = 0, saturation = 0, brightness = 0;
    color->getHSB(hue, saturation, brightness);
    // Hue, saturation and alpha are kept. A brightness of 0.93 drops to 0.63, and one below 0.3
    // stops at 0.
    return graphics::Color::fromHSB(hue, saturation, std::max(0.0, brightness - 0.3), color->alpha);
}

void QKAutoCompleteTableViewController::layoutColumns()
{
    // Changing a column's width notifies no cell, so every row is visited. Rows without a content
    // view fail the cast and are skipped.
    for (int row = 0; row < m_tableView->numberOfRows(); ++row)
        if (auto* content = dynamic_cast<RowCellsView*>(m_tableView->viewAtRow(row)))
            content->layoutCells();
}

} // namespace editor
