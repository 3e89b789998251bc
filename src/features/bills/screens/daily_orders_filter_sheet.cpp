/*
 * Builds the bottom sheet that narrows the daily orders board to chosen categories. A tick travels
 * in a circle: the box's handler works out a new selection and stores it in
 * dailyOrdersCategoryProvider, the watch on that provider runs refresh(), and refresh() sets the
 * boxes from what was stored. The widgets are made anew only when the category names or the
 * loading, error or data state differ; a changed selection just moves the ticks. Both the handlers
 * and refresh() read the providers afresh, so the list keeps no selection of its own.
 */
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/finger_target.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/products/providers/categories_provider.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// The list of the category filter sheet. Every tick is stored at once; the
// boxes follow the stored selection, so any page watching it agrees.
class CategoryFilterList : public QWidget {
 public:
  CategoryFilterList(ProviderContainer& ref, QWidget* parent) : QWidget(parent), ref_(ref) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    watch(ref_, categoriesProvider, this, [this] { refresh(); });
    watch(ref_, dailyOrdersCategoryProvider, this, [this] { refresh(); });
    // The watches answer later changes; this call gives the list its first content.
    refresh();
  }

 private:
  void refresh() {
    const auto& state = ref_.read(categoriesProvider).state();
    const QStringList selection = ref_.read(dailyOrdersCategoryProvider).state();
    // The shape sums up what the widgets depend on: empty while loading, "error", or "data"
    // followed by the names. Tea and Cake give "dataTea", the separator, then "Cake"; an empty
    // category list gives "data", which still differs from loading.
    QString shape = state.hasData() ? QStringLiteral("data") : state.hasError() ? QStringLiteral("error") : QString();
    QStringList names;
    if (state.hasData())
      for (const Category& c : state.value()) names.append(c.name);
    shape += names.join(QChar(0x1F));
    if (shape != shape_) rebuild(shape, names);
    if (!state.hasData()) return;
    const QList<Category> categories = state.value();
    if (all_) {
      // Without the blocker setChecked() would emit toggled, and its handler would store a
      // selection the user never made. The boxes below need the same.
      const QSignalBlocker block(all_);
      all_->setChecked(isAllCategoriesSelected(selection, categories));
    }
    for (QCheckBox* box : boxes_) {
      const QSignalBlocker block(box);
      box->setChecked(isCategoryTicked(selection, categories, box->text()));
    }
  }

  void rebuild(const QString& shape, const QStringList& names) {
    shape_ = shape;
    // The old boxes go away with content_, so the pointers to them are dropped before anything can
    // use them again.
    boxes_.clear();
    all_ = nullptr;
    if (content_) content_->deleteLater();  // may hold the box being clicked
    content_ = new QWidget(this);
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    const auto& state = ref_.read(categoriesProvider).state();
    if (state.hasError()) {
      auto* e = new QLabel(QStringLiteral("Error: ") + state.errorMessage(), content_);
      e->setAlignment(Qt::AlignCenter);
      v->addWidget(e, 1);
    } else if (!state.hasData()) {
      v->addWidget(new BusyRing(28, content_), 1, Qt::AlignCenter);
    } else {
      all_ = new FingerCheckBox(QStringLiteral("All Categories"), content_);
      all_->setObjectName(QStringLiteral("allCategories"));
      all_->setStyleSheet(QStringLiteral("font-weight: 700;"));
      connect(all_, &QCheckBox::toggled, this, [this](bool ticked) {
        ref_.read(dailyOrdersCategoryProvider)
            .setCategories(selectionForAll(ticked, ref_.read(categoriesProvider).currentCategories()));
      });
      v->addWidget(all_);
      auto* line = new QFrame(content_);
      line->setFrameShape(QFrame::HLine);
      v->addWidget(line);
      for (const QString& name : names) {
        auto* box = new FingerCheckBox(name, content_);
        box->setObjectName(QStringLiteral("category"));
        connect(box, &QCheckBox::toggled, this, [this, name](bool ticked) {
          // The selection is read at the moment of the tick, not when the box was made, because
          // boxes outlive many selection changes.
          auto& selection = ref_.read(dailyOrdersCategoryProvider);
          selection.setCategories(selectionForCategory(
              selection.state(), ref_.read(categoriesProvider).currentCategories(), name, ticked));
        });
        boxes_.append(box);
        v->addWidget(box);
      }
      v->addStretch();
    }
    column_->addWidget(content_);
  }

  ProviderContainer& ref_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  QCheckBox* all_ = nullptr;
  QList<QCheckBox*> boxes_;
  // Matches none of the shapes refresh() can make, so the first refresh() builds the widgets even
  // while loading, when the shape is empty.
  QString shape_ = QStringLiteral("\x01");
};

}  // namespace

AppBottomSheet* DailyOrdersScreen::showCategoryFilter() {
  auto* sheet = new AppBottomSheet(this, QStringLiteral("Filter by Category"));
  sheet->setObjectName(QStringLiteral("CategoryFilterSheet"));
  // Gets a fixed height below: a window 800 high gives 520 - 56 = 464, while one 400 high would
  // give 204 and is held at 240.
  auto* body = new QWidget(sheet);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(new CategoryFilterList(ref_, scroll));
  column->addWidget(scroll, 1);
  auto* done = new QPushButton(QStringLiteral("Done"), body);
  done->setObjectName(QStringLiteral("categoryFilterDone"));
  done->setStyleSheet(QStringLiteral("QPushButton { background: #212121; color: white; border-radius: 10px;"
                                     " padding: 12px; font-weight: 600; }"));
  // Only closes the sheet; the ticks were stored as they were made.
  connect(done, &QPushButton::clicked, sheet, [sheet] { sheet->finish(true); });
  column->addWidget(done);
  // About two thirds of the window, the title included.
  body->setFixedHeight(qMax(240, window()->height() * 65 / 100 - 56));
  sheet->setBody(body);
  sheet->present();
  return sheet;
}

}  // namespace tallimor
