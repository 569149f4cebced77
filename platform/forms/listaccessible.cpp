/*
 * Presents a list widget to assistive technology as a list and as a one-column table. The list
 * object creates an item object the first time a row is asked for, registers it with Qt and keeps
 * its id by row number. Item objects store just the list and their row, and read text, selection
 * and position from the widget at each call. Since a row number goes stale when rows change, the
 * model's signals discard the whole cache, and later requests fill it again.
 */
#include "listaccessible.h"

#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPointer>
#include <map>

namespace {

// One item of the list.
class ListItemInterface : public QAccessibleInterface,
                          public QAccessibleTableCellInterface,
                          public QAccessibleActionInterface {
public:
    ListItemInterface(QListWidget* list, int row) : list_(list), row_(row) {}

    // Turns false once the list is destroyed or has fewer rows than this item's number, as the
    // item is looked up afresh.
    bool isValid() const override { return Item() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && Item() ? Item()->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!Item()) return {};
        // The item's rectangle is in viewport coordinates, while accessibility expects screen
        // coordinates, so the corner is mapped and the size kept.
        const QRect area = list_->visualItemRect(Item());
        return QRect(list_->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!Item()) return state;
        state.selectable = state.focusable = true;
        state.selected = isSelected();
        state.focused = list_->hasFocus() && list_->currentRow() == row_;
        // An item scrolled wholly out of the viewport counts as invisible and offscreen; one that
        // shows even partly does not.
        state.invisible = !list_->viewport()->rect().intersects(list_->visualItemRect(Item()));
        state.offscreen = state.invisible;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The result travels as a void pointer, so the cast must select the right base first: with
        // several bases, each one lies at a different address within the object.
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return Item() && Item()->isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // Toggling selects or deselects the item as a Ctrl+click does.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override {
        if (action == toggleAction() && Item()) Item()->setSelected(!isSelected());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Null when the list is gone or the row is out of range; the other methods rely on this check
    // before touching the list.
    QListWidgetItem* Item() const { return list_ ? list_->item(row_) : nullptr; }

    // Clears itself when the widget is destroyed, so an item object that outlives the list answers
    // as invalid instead of reading freed memory.
    QPointer<QListWidget> list_;
    int row_;
};

class ListInterface : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListInterface(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {
        // The items are made again after every change of the rows.
        const QAbstractItemModel* model = list->model();
        auto forget = [this] { ForgetItems(); };
        // Text and selection changes need no connection, because items read both live. The list is
        // the context object of these connections, so they would outlast this interface; they are
        // kept for the destructor to cut.
        connections_ = {QObject::connect(model, &QAbstractItemModel::modelReset, list, forget),
                        QObject::connect(model, &QAbstractItemModel::rowsInserted, list, forget),
                        QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, forget),
                        QObject::connect(model, &QAbstractItemModel::rowsMoved, list, forget),
                        QObject::connect(model, &QAbstractItemModel::layoutChanged, list, forget)};
    }
    ~ListInterface() override {
        // Disconnecting comes first, so that no later model signal can call into a destroyed
        // interface.
        for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
        ForgetItems();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractItemView::SelectionMode mode = List()->selectionMode();
        // Contiguous selection is not counted here, so selectRow treats it like single selection.
        state.multiSelectable = mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
        return state;
    }
    int childCount() const override { return List()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= List()->count()) return nullptr;
        // Asking twice for a row gives the same object, found through its registered id, until the
        // cache is dropped.
        auto found = items_.find(index);
        if (found == items_.end())
            found = items_.emplace(index, QAccessible::registerAccessibleInterface(new ListItemInterface(List(), index))).first;
        return QAccessible::accessibleInterface(found->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessibleTableCellInterface* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
        // The parent check rejects cells of other lists, whose row numbers would mean nothing
        // here.
        return cell && child->parent() == this ? cell->rowIndex() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Hit testing works in viewport coordinates, the reverse of the mapping in the item's
        // rect.
        const QPoint point = List()->viewport()->mapFromGlobal(QPoint(x, y));
        QListWidgetItem* item = List()->itemAt(point);
        return item ? child(List()->row(item)) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Column 0 is the sole column; child checks the row's range.
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) cells.append(child(row));
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return List()->count(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        // Walks the rows in order, so the result is ascending; selectedRowCount and selectedCells
        // repeat this walk at each call.
        for (int row = 0; row < List()->count(); ++row)
            if (isRowSelected(row)) rows.append(row);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return List()->item(row) && List()->item(row)->isSelected(); }
    // Selecting a row adds it to the selection where the list takes several, else it
    // replaces the selection.
    bool selectRow(int row) override {
        QListWidgetItem* item = List()->item(row);
        if (!item || List()->selectionMode() == QAbstractItemView::NoSelection) return false;
        // With row 2 selected, selecting row 5 leaves just 5 in single selection, but 2 and 5 in
        // extended selection.
        if (!state().multiSelectable) List()->clearSelection();
        item->setSelected(true);
        return true;
    }
    bool unselectRow(int row) override {
        QListWidgetItem* item = List()->item(row);
        if (!item) return false;
        item->setSelected(false);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { ForgetItems(); }

private:
    QListWidget* List() const { return static_cast<QListWidget*>(widget()); }
    // Deleting an id destroys its item object, so pointers obtained earlier from child must not be
    // used afterwards. A second call finds the map empty and does nothing.
    void ForgetItems() {
        for (const auto& [row, id] : items_) QAccessible::deleteAccessibleInterface(id);
        items_.clear();
    }

    // Mutable because child is const yet fills the cache on demand.
    mutable std::map<int, QAccessible::Id> items_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace

QAccessibleInterface* NewListInterface(QListWidget* list) { return new ListInterface(list); }
