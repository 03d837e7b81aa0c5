#pragma once
// The client choice of the Programs page: a choice list over the practice's clients that
// filters as the user types. A practice may keep thousands of clients, so the list is one
// model over the rows of the client query (no item object per client), and typing any part of
// a name or first name narrows a popup of matches, whatever the letter case and accents.

#include <QAbstractListModel>
#include <QComboBox>
#include <QSortFilterProxyModel>
#include <vector>

class QCompleter;

namespace velquin {

struct TClientNameRow;

/// The text a name is compared by: case folded, accents dropped ("Émile Øster" and
/// "emile oster" compare equal).
QString ClientSearchKey(const QString& text);

/// The clients in the order of the client query, shown as their full name; key = client ID.
class TClientListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum TRole { ClientIDRole = Qt::UserRole, SearchKeyRole };

    explicit TClientListModel(QObject* parent = nullptr);

    /// Replaces the rows (one model reset).
    void SetRows(std::vector<TClientNameRow> rows);
    /// Row of a client; -1 when it is not in the list.
    int RowOf(int clientID) const;
    int ClientID(int row) const;
    QString FullName(int row) const;
    /// The row's search key (ClientSearchKey of its full name).
    const QString& Key(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct TRow {
        int ID;
        QString FullName;
    };
    std::vector<TRow> FRows;
    /// Search keys, made on the first search (start-up never needs them).
    mutable std::vector<QString> FKeys;
};

/// The clients whose name or first name contains the typed text (compared by their search
/// keys), in the list's order.
class TClientFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TClientFilterModel(QObject* parent = nullptr);
    void SetSearchText(const QString& text);
    const QString& SearchKey() const { return FKey; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString FKey;
};

/// The choice itself: an editable choice list whose current item is the current client and
/// whose typed text shows the matching clients; a match is picked with the arrow keys and
/// Return (or the mouse). Leaving the field without a pick shows the current client again.
class TClientChoice final : public QComboBox {
    Q_OBJECT
public:
    explicit TClientChoice(QWidget* parent = nullptr);

    void SetClients(std::vector<TClientNameRow> rows);
    /// -1 when no client is chosen.
    int CurrentClientID() const;
    /// The chosen client's full name as the list shows it; empty when none is chosen.
    QString CurrentClientName() const;
    /// Makes a client current; -1 (or an unknown client) unselects. Emits
    /// currentIndexChanged only when the current row changes.
    void SetCurrentClient(int clientID);

    TClientListModel* ClientModel() const { return FModel; }
    TClientFilterModel* Matches() const { return FMatches; }
    QCompleter* MatchCompleter() const { return FCompleter; }

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void TextTyped(const QString& text);
    void ShowCurrentClient();

    TClientListModel* FModel;
    TClientFilterModel* FMatches;
    QCompleter* FCompleter;
};

}  // namespace velquin
