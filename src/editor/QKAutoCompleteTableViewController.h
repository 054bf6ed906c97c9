#pragma once
// The list of the completion pop-up: a table of a word column and a type column (and, when the
// owner shows type icons, an icon column) inside an overlay scroll view, its data source and
// delegate. It reads the look, offers and completion range of its source, the pop-up. A click on
// a row chooses it; the owner's key handling moves the selection (no wrap-around) and chooses.
//
// The list fonts follow the editor font size: a change rebuilds them, clears the owner's text
// sizes and closes the pop-up.

#include "editor/QKAutoCompleteListSource.h"
#include "editor/QKCodeView.h"
#include "platform/appkit/TableView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AttributedString.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace editor {

inline constexpr const char* QKAutoCompleteWordColumnIdentifier = "CompletionWordColumn";
inline constexpr const char* QKAutoCompleteTypeColumnIdentifier = "CompletionTypeColumn";
inline constexpr const char* QKAutoCompleteTypeIconColumnIdentifier = "CompletionTypeIconColumn";

// One column of the list: cells are laid out left to right in column order, 6 points apart.
struct QKAutoCompleteTableColumn {
    std::string identifier;
    double width = 0;
    uint32_t autoresizingMask = 0;
};

class QKAutoCompleteTableViewController : public appkit::TableViewDataSource, public appkit::TableViewDelegate {
public:
    static constexpr double kIntercellSpacing = 6;

    // Views are shared: make one with `make`. `source` outlives the list.
    static std::shared_ptr<QKAutoCompleteTableViewController> make(QKAutoCompleteListSource& source);
    ~QKAutoCompleteTableViewController() override;

    QKAutoCompleteListSource& listSource() const { return *m_source; }
    QKOverlayScrollView& scrollView() const { return *m_scrollView; }
    const std::shared_ptr<QKOverlayScrollView>& sharedScrollView() const { return m_scrollView; }
    appkit::TableView& tableView() const { return *m_tableView; }
    QKAutoCompleteTableColumn& completionWordColumn() { return m_wordColumn; }
    QKAutoCompleteTableColumn& completionTypeColumn() { return m_typeColumn; }
    // Only when the source showed type icons at set-up.
    QKAutoCompleteTableColumn* completionTypeIconColumn() { return m_iconColumn ? &*m_iconColumn : nullptr; }
    // The columns in display order.
    const std::vector<QKAutoCompleteTableColumn*>& tableColumns() const { return m_columns; }
    const graphics::TextAttributes& normalTextAttributes() const { return m_normalTextAttributes; }
    const graphics::TextAttributes& typeTextAttributes() const { return m_typeTextAttributes; }

    // Data source and delegate.
    int numberOfRowsInTableView(appkit::TableView&) override;
    std::shared_ptr<appkit::View> viewForRow(appkit::TableView&, int row) override;
    std::shared_ptr<appkit::TableRowView> rowViewForRow(appkit::TableView&, int row) override;
    double heightOfRow(appkit::TableView&, int) override { return rowHeight(); }
    // The cell of one column of a row; none outside the current offers.
    std::shared_ptr<appkit::View> viewForTableColumn(const QKAutoCompleteTableColumn& column, int row);
    // Twice the list font's point size.
    double rowHeight() const;

    // Rebuilds the rows, keeping their cells for reuse.
    void reloadData();
    // Places the cells of every row again after the column widths changed.
    void layoutColumns();
    // A cell made earlier for the column `identifier` that no row shows any more; none when there
    // is none left.
    std::shared_ptr<appkit::View> makeViewWithIdentifier(const std::string& identifier);

    void clickItem();
    void moveUpSelection();
    void moveDownSelection();
    void makeRowVisible(int row);

    static std::optional<graphics::Color> colorFromType(const std::string& type);
    static graphics::Color darkerColor(std::optional<graphics::Color> color);

    void codeFontSizeDidChange();
    // Colours and columns from the source's look.
    void update();

private:
    explicit QKAutoCompleteTableViewController(QKAutoCompleteListSource& source);
    void setup();
    void setupObservers();
    void rebuildTextAttributes();

    QKAutoCompleteListSource* m_source; // owns this list and outlives it
    std::shared_ptr<QKOverlayScrollView> m_scrollView;
    std::shared_ptr<appkit::TableView> m_tableView;
    QKAutoCompleteTableColumn m_wordColumn;
    QKAutoCompleteTableColumn m_typeColumn;
    std::optional<QKAutoCompleteTableColumn> m_iconColumn;
    std::vector<QKAutoCompleteTableColumn*> m_columns;
    graphics::TextAttributes m_normalTextAttributes;
    graphics::TextAttributes m_typeTextAttributes;
    std::map<std::string, std::vector<std::shared_ptr<appkit::View>>> m_reusableCells;
    std::optional<foundation::UserDefaults::ObserverToken> m_fontSizeObserver;
};

} // namespace editor
