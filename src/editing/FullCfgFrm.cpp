/*
 * Shows a configured program's days as fourteen day grids at once, split into two pages, beside
 * this window's own source lists, with a template indicator, the shared autocopy switch and a
 * close button. SetProgram stores the program and day count and passes them to the grid set. Each
 * show applies the access level, syncs the switch, places the window and calls ShowDays, which
 * picks the page and asks the grid set for that page's days. ShowPage ends editing before
 * switching, and done ends editing, clears the page to 0 and discards the templates, so the next
 * show starts on page 1.
 */
#include "FullCfgFrm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "AppContext.h"
#include "AutoCopySwitch.h"
#include "CellEditDelegate.h"
#include "PageWidgets.h"
#include "PostedMessages.h"
#include "SessionGridView.h"
#include "SourceLists.h"
#include "Strings.h"
#include "User_u.h"

namespace velquin {

namespace {

/// A label that reports its clicks ("Template selected" switches autocopy on).
class TClickLabel final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> Clicked;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Only the left button reports a click; the base handler runs for every press.
        if (e->button() == Qt::LeftButton && Clicked) Clicked();
        QLabel::mousePressEvent(e);
    }
};

constexpr int kLongListLines = 24;

}  // namespace

TFullConfigForm::TFullConfigForm(TAppContext& ctx, TDayGridShared& shared, QWidget* parent)
    : QDialog(parent), FCtx(ctx), FShared(shared) {
    setObjectName(QStringLiteral("FullConfigForm"));
    setWindowTitle(Str(S::FCCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Top: the program, the pages, the templates, autocopy, close.
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(Str(S::PCProgNameCaption), this);
    caption->setObjectName(QStringLiteral("ProgNameCaptionLabel"));
    FProgNameLabel = TitleLabel(this, "ProgNameLabel", QString());
    top->addWidget(caption);
    top->addWidget(FProgNameLabel);
    top->addStretch(1);
    FPrevBtn = PictureButton(this, "PrevDaysBtn", QStyle::SP_ArrowBack, Str(S::DGPrevDaysHint));
    top->addWidget(FPrevBtn);
    const S pageTexts[2] = {S::FCPage1, S::FCPage2};
    for (int p = 0; p < 2; ++p) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("FullDaySpeedBtn%1").arg(p + 1));
        // Alt+1 and Alt+2: the first and the second page of days.
        b->setText(WithMnemonic(Str(pageTexts[p]), QChar(u'1' + p)));
        b->setCheckable(true);
        // Checking one page button unchecks the other; ShowDays still sets both explicitly.
        b->setAutoExclusive(true);
        connect(b, &QToolButton::clicked, this, [this, p] { ShowPage(p + 1); });
        FPageBtns[p] = b;
        top->addWidget(b);
    }
    FNextBtn = PictureButton(this, "NextDaysBtn", QStyle::SP_ArrowForward, Str(S::DGNextDaysHint));
    top->addWidget(FNextBtn);
    // Both images switch to the other page, when there is one.
    for (QToolButton* b : {FPrevBtn, FNextBtn})
        connect(b, &QToolButton::clicked, this, [this] {
            // With no current page (not shown yet, or closed) or at most fourteen days, the arrows
            // do nothing; otherwise either arrow flips to the other page.
            if (FCurrentPage == 0 || FDayCount <= kGrids) return;
            ShowPage(FCurrentPage == 2 ? 1 : 2);
        });
    top->addStretch(1);
    auto* templateTitle = new TClickLabel(Str(S::DGTemplateSelected), this);
    templateTitle->setObjectName(QStringLiteral("TemplateSelTitleLabel"));
    FTemplateTitle = templateTitle;
    FTemplateLabel = TitleLabel(this, "TemplateSelLabel", QString());
    FTemplateTitle->hide();
    FTemplateLabel->hide();
    top->addWidget(FTemplateTitle);
    top->addWidget(FTemplateLabel);
    FAutoCopy = new TAutoCopySwitch(FShared, this);
    top->addWidget(FAutoCopy);
    templateTitle->Clicked = [this] { FAutoCopy->SetChecked(true); };
    FCloseBtn = new QPushButton(WithMnemonic(Str(S::FCClose), 'c'), this);
    FCloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Closing by this button goes through done() like any other close.
    connect(FCloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(FCloseBtn);

    // Fourteen grids in two columns, scrolling when the screen is small.
    FGridSet = new TDayGridSet(ctx, kGrids, MSG_CONFIG_EDIT_CELL, FShared, this);
    FGridSet->SetLongListLines(kLongListLines);
    auto* gridArea = new QWidget(this);
    gridArea->setObjectName(QStringLiteral("GridArea"));
    auto* gridLayout = new QGridLayout(gridArea);
    for (int k = 0; k < kGrids; ++k) {
        auto* cell = new QVBoxLayout;
        FDayTitles[k] =
            TitleLabel(gridArea, "", StrF(S::DGDayFmt, {static_cast<long long>(k + 1)}));
        FDayTitles[k]->setObjectName(QStringLiteral("Day%1Title").arg(k + 1));
        cell->addWidget(FDayTitles[k]);
        TSessionGridView* grid = FGridSet->Grid(k);
        grid->setParent(gridArea);
        // Every column and the four sessions with the header stay readable, and seven days
        // stand one above the other in the window's design height; on a smaller screen the
        // area scrolls instead.
        int width = 2 * grid->frameWidth();
        for (int w : TDayGridSet::kColumnWidths) width += w;
        const int line = grid->fontMetrics().height() + 4;
        // Example: a 1-pixel frame and font height 16 give a line of 20 and a minimum height of 5
        // * 20 + 2 = 102, while the width is 2 plus the sum of the column widths.
        grid->setMinimumSize(width, 5 * line + 2 * grid->frameWidth());
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        cell->addWidget(grid, 1);
        // Row k % 7, column k / 7: grids 0-6 fill the left column and 7-13 the right, so grid 9
        // sits in row 2 on the right.
        gridLayout->addLayout(cell, k % 7, k / 7);
    }
    // Titles follow the day each grid actually shows, so on page 2 grid 0 reads day 15, and a
    // hidden grid hides its title too.
    connect(FGridSet, &TDayGridSet::GridShown, this, [this](int k, bool visible, int day) {
        FDayTitles[k]->setText(StrF(S::DGDayFmt, {static_cast<long long>(day)}));
        FDayTitles[k]->setVisible(visible);
    });
    // An empty text means no template, and the title and the text hide together.
    connect(FGridSet, &TDayGridSet::TemplateChanged, this, [this](const QString& text) {
        FTemplateLabel->setText(text);
        FTemplateTitle->setVisible(!text.isEmpty());
        FTemplateLabel->setVisible(!text.isEmpty());
    });
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("GridScroller"));
    // Tab moves the grids to the cell it reaches; the scroll area itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(gridArea);

    FSourcePanel = new QWidget(this);
    FSourcePanel->setObjectName(QStringLiteral("SourcePanel"));
    auto* sources = new QVBoxLayout(FSourcePanel);
    sources->setContentsMargins(0, 0, 0, 0);
    FSourcePanel->setMinimumWidth(280);
    FSources = new TSourceLists(TSourceListsPlace::FullConfigWindow, ctx, FSourcePanel);
    sources->addWidget(FSources);

    // The lists scroll on their own where the screen is lower than they need (a large
    // scale), so the window never grows past the screen.
    auto* sourceScroll = new QScrollArea(this);
    sourceScroll->setObjectName(QStringLiteral("SourceScroller"));
    sourceScroll->setWidgetResizable(true);
    sourceScroll->setFrameShape(QFrame::NoFrame);
    sourceScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sourceScroll->setWidget(FSourcePanel);
    // The scroller is at least as wide as the 280-pixel panel, so the lists are never squeezed and
    // scroll only vertically.
    sourceScroll->setMinimumWidth(FSourcePanel->minimumWidth());

    auto* body = new QHBoxLayout;
    body->addWidget(sourceScroll);
    body->addWidget(scroll, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(kDesignSize);
    NameControls(this);
}

// Does not itself change the page or the shown days; the next ShowDays re-chooses the page,
// falling back to page 1 when dayCount fits fourteen grids.
void TFullConfigForm::SetProgram(int progID, const QString& name, int dayCount) {
    FProgID = progID;
    FDayCount = dayCount;
    FProgNameLabel->setText(name);
    FGridSet->SetProgram(progID, dayCount);
}

void TFullConfigForm::SetStandardProgramSelected(std::function<bool()> value) {
    FGridSet->SetStandardProgramSelected(std::move(value));
}

void TFullConfigForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FSources->ApplyAccessLevel(FCtx.User->CurrentAccessLevel);
    FAutoCopy->Sync();
    // Never off-screen: a screen smaller than the design gets the window maximized.
    if (const QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        // If either side of the available area is below the design size, the window is maximized,
        // posted so it happens after this show event returns; otherwise the window is centered on
        // that area.
        if (avail.width() < kDesignSize.width() || avail.height() < kDesignSize.height())
            QTimer::singleShot(0, this,
                               [this] { setWindowState(windowState() | Qt::WindowMaximized); });
        else
            move(avail.center() - rect().center());
    }
    ShowDays();
}

void TFullConfigForm::ShowDays() {
    // Page 0 means freshly shown; fewer than 15 days fit the fourteen grids, so page 2 cannot stay
    // current.
    if (FCurrentPage == 0 || FDayCount < 15) FCurrentPage = 1;
    FPageBtns[0]->setChecked(FCurrentPage == 1);
    FPageBtns[1]->setChecked(FCurrentPage == 2);
    FPageBtns[1]->setEnabled(FDayCount > kGrids);
    // First day shown: page 1 gives 14 * 0 + 1 = 1, page 2 gives 14 * 1 + 1 = 15.
    FGridSet->ShowDays(kGrids * (FCurrentPage - 1) + 1);
    // Row heights are fitted when the event loop runs again, after the grids have taken their new
    // days.
    QTimer::singleShot(0, this, [this] { FGridSet->FitRowHeights(); });
}

void TFullConfigForm::ShowPage(int page) {
    // Pages other than 1 and 2 and the current page are ignored, and page 2 is refused while the
    // program fits fourteen grids.
    if (page < 1 || page > 2 || page == FCurrentPage) return;
    if (page == 2 && FDayCount <= kGrids) return;
    FGridSet->EndEditing();
    FGridSet->ForgetFocusGrid();
    FCurrentPage = page;
    ShowDays();
}

// Runs for accept, reject and the title bar's close alike. Page 0 keeps the arrows inert until the
// next show, which starts on page 1.
void TFullConfigForm::done(int result) {
    // However the window closes: the page and the templates are let go.
    FGridSet->EndEditing();
    FCurrentPage = 0;
    FGridSet->DiscardTemplates();
    QDialog::done(result);
}

}  // namespace velquin
