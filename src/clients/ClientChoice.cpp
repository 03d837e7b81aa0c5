#include "ClientChoice.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <algorithm>

#include "DBData.h"

namespace velquin {

// ============================================================================ search key

namespace {

/// Letters that carry no decomposition of their own but are read as plain letters.
const char* PlainLetters(char16_t c) {
    switch (c) {
        case u'ß':
            return "ss";
        case u'ø':
        case u'Ø':
            return "o";
        case u'ł':
        case u'Ł':
            return "l";
        case u'đ':
        case u'Đ':
            return "d";
        case u'æ':
        case u'Æ':
            return "ae";
        case u'œ':
        case u'Œ':
            return "oe";
        default:
            return nullptr;
    }
}

}  // namespace

QString ClientSearchKey(const QString& text) {
    QString key;
    key.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {  // most names: no table, no allocation
            key += (u >= 'A' && u <= 'Z') ? QChar(u + ('a' - 'A')) : c;
            continue;
        }
        if (const char* plain = PlainLetters(u)) {
            key += QLatin1String(plain);
            continue;
        }
        // A letter with accents is its base letter followed by combining marks; the marks go.
        for (const QChar d : QString(c).normalized(QString::NormalizationForm_KD))
            if (!d.isMark()) key += d.toCaseFolded();
    }
    return key;
}

// ============================================================================ list model

TClientListModel::TClientListModel(QObject* parent) : QAbstractListModel(parent) {}

void TClientListModel::SetRows(std::vector<TClientNameRow> rows) {
    beginResetModel();
    FRows.clear();
    FRows.reserve(rows.size());
    for (TClientNameRow& r : rows) FRows.push_back({r.ID, std::move(r.FullName)});
    FKeys.clear();
    endResetModel();
}

int TClientListModel::RowOf(int clientID) const {
    if (clientID < 0) return -1;
    const auto it = std::find_if(FRows.begin(), FRows.end(),
                                 [clientID](const TRow& r) { return r.ID == clientID; });
    return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}

int TClientListModel::ClientID(int row) const {
    return row >= 0 && row < rowCount() ? FRows[static_cast<size_t>(row)].ID : -1;
}

QString TClientListModel::FullName(int row) const {
    return row >= 0 && row < rowCount() ? FRows[static_cast<size_t>(row)].FullName : QString();
}

const QString& TClientListModel::Key(int row) const {
    if (FKeys.size() != FRows.size()) {
        FKeys.clear();
        FKeys.reserve(FRows.size());
        for (const TRow& r : FRows) FKeys.push_back(ClientSearchKey(r.FullName));
    }
    return FKeys[static_cast<size_t>(row)];
}

int TClientListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TClientListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TRow& r = FRows[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return r.FullName;
        case ClientIDRole:
            return r.ID;
        case SearchKeyRole:
            return Key(index.row());
        default:
            return {};
    }
}

// ============================================================================ matches

TClientFilterModel::TClientFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void TClientFilterModel::SetSearchText(const QString& text) {
    const QString key = ClientSearchKey(text.trimmed());
    if (key == FKey) return;
    FKey = key;
    invalidateFilter();
}

bool TClientFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (FKey.isEmpty()) return true;
    return static_cast<const TClientListModel*>(sourceModel())->Key(sourceRow).contains(FKey);
}

// ============================================================================ the choice

TClientChoice::TClientChoice(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("ClientComboBox"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    // Sizing the field after its longest name would read every client at each layout.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(18);
    FModel = new TClientListModel(this);
    setModel(FModel);
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);

    FMatches = new TClientFilterModel(this);
    FMatches->setObjectName(QStringLiteral("ClientMatches"));
    FMatches->setSourceModel(FModel);
    FCompleter = new QCompleter(FMatches, this);
    FCompleter->setObjectName(QStringLiteral("ClientMatchCompleter"));
    // The matches are already narrowed by the filter: the popup shows them all.
    FCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    FCompleter->setMaxVisibleItems(12);
    setCompleter(FCompleter);
    if (auto* list = qobject_cast<QListView*>(FCompleter->popup())) {
        list->setUniformItemSizes(true);
        list->setObjectName(QStringLiteral("ClientMatchList"));
    }
    // Runs before the line edit asks the completer for its popup.
    connect(lineEdit(), &QLineEdit::textEdited, this, &TClientChoice::TextTyped);
}

void TClientChoice::SetClients(std::vector<TClientNameRow> rows) {
    FModel->SetRows(std::move(rows));
    FMatches->SetSearchText(QString());
}

int TClientChoice::CurrentClientID() const {
    return FModel->ClientID(currentIndex());
}

QString TClientChoice::CurrentClientName() const {
    return FModel->FullName(currentIndex());
}

void TClientChoice::SetCurrentClient(int clientID) {
    setCurrentIndex(FModel->RowOf(clientID));
    ShowCurrentClient();
}

void TClientChoice::TextTyped(const QString& text) {
    FMatches->SetSearchText(text);
}

void TClientChoice::ShowCurrentClient() {
    const QString name = CurrentClientName();
    if (lineEdit()->text() != name) lineEdit()->setText(name);
}

void TClientChoice::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // Typed text that picked nothing is not a client: the field shows the chosen one again.
    // (The match popup takes the focus for a moment without the user leaving.)
    if (e->reason() != Qt::PopupFocusReason) ShowCurrentClient();
}

void TClientChoice::keyPressEvent(QKeyEvent* e) {
    // With the match list open, Escape closes the list only (its completer does that).
    if (e->key() == Qt::Key_Escape && !FCompleter->popup()->isVisible() &&
        lineEdit()->text() != CurrentClientName()) {
        ShowCurrentClient();
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

}  // namespace velquin
