/*
 * Lets the cashier pick a table from a bottom sheet and hands the choice to finish(). The
 * constructor subscribes to tableManagementProvider and builds once; later changes come through
 * rebuild(), which swaps the whole body for one of four: loading, unreadable, empty, or a grid of
 * tiles for each space that has tables. The result is the table's full name, kAddTable for the
 * button leading to table management, or an empty value for Close.
 */
#include "features/counter/widgets/table_selection_sheet.h"

#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_button.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/table_management/providers/table_provider.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

QLabel* plain(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

TableSelectionSheet::TableSelectionSheet(QWidget* parent, ProviderContainer& ref)
    : AppBottomSheet(parent, QStringLiteral("Select Table")), ref_(ref) {
  setObjectName(QStringLiteral("tableSelectionSheet"));
  // The sheet can be open while the tables are still loading, so it follows the store instead of
  // reading it once.
  watch(ref_, tableManagementProvider, this, [this] { rebuild(); });
  rebuild();
}

// Builds a new body from the present layout and returns early in the loading and no-table cases,
// each of which sets its own body first.
void TableSelectionSheet::rebuild() {
  const auto& layout = ref_.read(tableManagementProvider).state();
  // The store also reports changes that leave what the sheet shows as it was
  // (a failed background fetch): the shown body stays then.
  if (shown_ && *shown_ == layout) return;
  // Keeps a copy, not the reference, as the store's state changes in place of the old one and the
  // next comparison needs the layout that was drawn.
  shown_ = layout;
  if (body()) body()->hide();  // it goes later; it must not show beside the new one
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);

  // Tested before the table list, so a list that is empty because it is still loading is not
  // reported as having no tables.
  if (layout.isLoading) {
    body->setObjectName(QStringLiteral("tableSheetLoading"));
    // Gives the sheet a steady height while there is nothing in it but the bar.
    body->setFixedHeight(220);
    auto* spinner = new QProgressBar(body);
    spinner->setRange(0, 0);  // busy, no figure
    spinner->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #7B1FA2; }"));
    column->addStretch();
    column->addWidget(spinner);
    column->addStretch();
    setBody(body);
    return;
  }

  if (layout.tables.isEmpty()) {
    // A store that could not be read is not a floor without tables: saying
    // "none added yet" would send the cashier to add tables the shop has.
    const bool unread = layout.unreadable;
    body->setObjectName(unread ? QStringLiteral("tableSheetUnread") : QStringLiteral("tableSheetEmpty"));
    auto* icon = plain(unread ? QStringLiteral("⚠") : QStringLiteral("▦"), body);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color:#7B1FA2; background:#F3E5F5; border-radius:32px; font-size:32px;"));
    icon->setFixedSize(64, 64);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = plain(unread ? QStringLiteral("The Tables Could Not Be Read") : QStringLiteral("No Tables Available"), body);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = plain(
        unread ? QStringLiteral("The tables kept on this till could not be read. Open Table Management to check them.")
               : QStringLiteral("You have not added any tables yet. Go to Table Management to create tables."),
        body);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    auto* close = new AppButton(QStringLiteral("Close"), AppButton::Variant::Secondary, body);
    // An empty result stands for no choice, which keeps closing apart from both a table name and
    // kAddTable.
    connect(close, &QPushButton::clicked, this, [this] { finish({}); });
    auto* add = new AppButton(unread ? QStringLiteral("Table Management") : QStringLiteral("+ Add Table"),
                              AppButton::Variant::Primary, body);
    // Both wordings of the button give the same result, so the caller handles the unreadable and
    // the empty case alike.
    connect(add, &QPushButton::clicked, this, [this] { finish(kAddTable); });
    row->addWidget(close);
    row->addWidget(add);
    column->addLayout(row);
    setBody(body);
    return;
  }

  body->setObjectName(QStringLiteral("tableSheetTables"));
  // Sections follow the order of the spaces, and tiles keep the order of the table list within
  // their space.
  for (const SpaceModel& space : layout.spaces) {
    QList<TableModel> mine;
    for (const auto& t : layout.tables) {
      if (t.spaceId == space.id) mine.append(t);
    }
    // Skipped before the heading is made, so a space without tables leaves no bare title behind.
    if (mine.isEmpty()) continue;
    auto* section = plain(held::sheetSectionTitle(space), body);
    section->setObjectName(QStringLiteral("tableSheetSection"));
    section->setStyleSheet(QStringLiteral("font-weight:600;"));
    column->addWidget(section);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    // Keeps the tiles together at the top left; a row of two would otherwise be spread over the
    // width.
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (int i = 0; i < mine.size(); ++i) {
      auto* tile = new QToolButton(body);
      tile->setObjectName(QStringLiteral("tableTile"));
      // The full name is what the tap returns. The tile's own text is the short name, cut with an
      // ellipsis at 90 pixels to fit the 99 wide tile, so it could not serve as the result.
      const QString name = held::sheetFullName(mine[i], layout.spaces);
      tile->setProperty("fullName", name);
      tile->setText(QStringLiteral("▦\n") + tile->fontMetrics().elidedText(mine[i].shortName(), Qt::ElideRight, 90));
      tile->setFixedSize(99, 90);
      tile->setStyleSheet(QStringLiteral("QToolButton { background:#F3E5F5; color:#4A148C; border:1px solid #CE93D8;"
                                         " border-radius:10px; }"));
      // The name is captured by value because the loop's variable is gone by the time of the tap.
      connect(tile, &QToolButton::clicked, this, [this, name] { finish(name); });
      // Four to a row: tile 5, counted from 0, lands in row 1, column 1.
      grid->addWidget(tile, i / 4, i % 4);
    }
    column->addLayout(grid);
  }
  column->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  // As tall as the tables need, never more than three quarters of the window.
  const int most = parentWidget() ? parentWidget()->window()->height() * 3 / 4 : 600;
  // In a window 800 high the limit is 600: tables needing 350 get a minimum of 350, while tables
  // needing 900 get 600 and scroll. The minimum is needed because a scroll area does not ask for
  // its content's full height by itself.
  scroll->setMaximumHeight(most);
  scroll->setMinimumHeight(std::min(body->sizeHint().height(), most));
  setBody(scroll);
}

}  // namespace tallimor
