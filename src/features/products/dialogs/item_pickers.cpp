#include "features/products/dialogs/item_pickers.h"

#include "core/network/api_constants.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/snack_bar.h"
#include "features/products/providers/categories_provider.h"

#include <QDoubleValidator>
#include <cmath>
#include <memory>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor::item_pickers {

namespace {

// A white card that answers the sheet with `value` when clicked.
QPushButton* choiceCard(const QString& title, const QString& subtitle, QWidget* parent) {
  auto* card = new QPushButton(parent);
  card->setObjectName(QStringLiteral("UnitCard"));
  card->setCursor(Qt::PointingHandCursor);
  card->setMinimumHeight(120);
  card->setStyleSheet(QStringLiteral(
      "QPushButton#UnitCard{background:white;border:1px solid #e0e0e0;border-radius:12px;padding:12px;}"
      "QPushButton#UnitCard:hover{border-color:#212121;}QLabel{color:#212121;}"));
  auto* col = new QVBoxLayout(card);
  auto* t = new QLabel(title, card);
  t->setAlignment(Qt::AlignCenter);
  t->setStyleSheet(QStringLiteral("font-weight:bold;font-size:15px;color:#212121;"));
  auto* s = new QLabel(subtitle, card);
  s->setAlignment(Qt::AlignCenter);
  s->setWordWrap(true);
  s->setStyleSheet(QStringLiteral("color:#757575;"));
  t->setAttribute(Qt::WA_TransparentForMouseEvents);
  s->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(t);
  col->addWidget(s);
  return card;
}

QList<Category> currentCategories(ProviderContainer& ref) {
  return ref.read(categoriesProvider).state().valueOrNull().value_or(QList<Category>());
}

// The sheet's category grid, redrawn from the list's current state.
class CategoryGrid : public QScrollArea {
 public:
  CategoryGrid(ProviderContainer& ref, AppBottomSheet* sheet) : ref_(ref), sheet_(sheet) {
    setObjectName(QStringLiteral("CategoryGrid"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setMinimumHeight(260);
    auto& notifier = ref_.read(categoriesProvider);
    QObject::connect(&notifier, &CategoriesNotifier::changed, this, [this] { refill(); });
    QObject::connect(&ImageCache::instance(), &ImageCache::ready, this, [this] { refill(); });
    refill();
  }

 private:
  void refill() {
    auto* host = new QWidget;
    const auto state = ref_.read(categoriesProvider).state();
    if (!state.hasError() && !state.hasData() && !state.valueOrNull()) {
      auto* col = new QVBoxLayout(host);
      auto* l = new QLabel(QStringLiteral("Loading…"), host);
      l->setObjectName(QStringLiteral("CategoryLoading"));
      l->setAlignment(Qt::AlignCenter);
      col->addWidget(l);
    } else if (state.hasError()) {
      auto* col = new QVBoxLayout(host);
      auto* l = new QLabel(QStringLiteral("Error: ") + state.errorMessage(), host);
      l->setObjectName(QStringLiteral("CategoryError"));
      l->setAlignment(Qt::AlignCenter);
      l->setWordWrap(true);
      col->addWidget(l);
    } else {
      auto* grid = new QGridLayout(host);
      grid->setSpacing(12);
      const QList<Category> list = state.valueOrNull().value_or(QList<Category>());
      for (qsizetype i = 0; i < list.size(); ++i) {
        const Category c = list.at(i);
        auto* card = new QPushButton(host);
        card->setObjectName(QStringLiteral("CategoryCard"));
        card->setProperty("categoryId", c.id);
        card->setCursor(Qt::PointingHandCursor);
        card->setFixedHeight(110);
        card->setStyleSheet(QStringLiteral(
            "QPushButton#CategoryCard{background:white;border:1px solid #e0e0e0;border-radius:12px;}QLabel{color:#212121;}"));
        auto* col = new QVBoxLayout(card);
        auto* circle = new QLabel(card);
        circle->setObjectName(QStringLiteral("CategoryPicture"));
        circle->setFixedSize(40, 40);
        circle->setStyleSheet(QStringLiteral("background:#e53935;border-radius:20px;"));
        if (c.imageUrl && !c.imageUrl->isEmpty()) {
          // Shown once loaded; a picture that fails leaves the circle empty.
          QImage img;
          if (ImageCache::instance().image(ApiConstants::buildImageUrl(*c.imageUrl), QSize(40, 40), &img) ==
                  ImageCache::State::Ready &&
              !img.isNull()) {
            QPixmap round(40, 40);
            round.fill(Qt::transparent);
            QPainter p(&round);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addEllipse(0, 0, 40, 40);
            p.setClipPath(clip);
            p.drawImage(QRect(0, 0, 40, 40), img);
            p.end();
            circle->setPixmap(round);
          }
        }
        circle->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* name = new QLabel(c.name, card);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-weight:bold;color:#212121;"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(circle, 0, Qt::AlignHCenter);
        col->addWidget(name);
        QObject::connect(card, &QPushButton::clicked, sheet_, [sheet = sheet_, c] {
          sheet->finish(QVariant::fromValue(static_cast<qlonglong>(c.id)));
        });
        grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
      }
      grid->setRowStretch(static_cast<int>((list.size() + 1) / 2), 1);
    }
    setWidget(host);
  }

  ProviderContainer& ref_;
  AppBottomSheet* sheet_;
};

}  // namespace

QCoro::Task<std::optional<QString>> pickSellMode(QWidget* anchor) {
  auto* sheet = new AppBottomSheet(anchor);
  sheet->setObjectName(QStringLiteral("UnitPickerSheet"));
  auto* body = new QWidget(sheet);
  auto* row = new QHBoxLayout(body);
  row->setSpacing(12);
  auto* unit = choiceCard(QStringLiteral("Sell By Unit"), QStringLiteral("Sell as a whole and fixed unit"), body);
  unit->setObjectName(QStringLiteral("UnitCard"));
  unit->setProperty("unitText", kSellByUnit);
  auto* fraction = choiceCard(QStringLiteral("Sell By Fraction"),
                              QStringLiteral("Sell as Loose with 1:1000\neg: 1kg = 1000gm, 0.250 = 250 gm"), body);
  fraction->setProperty("unitText", kSellByFraction);
  row->addWidget(unit, 1);
  row->addWidget(fraction, 1);
  QObject::connect(unit, &QPushButton::clicked, sheet, [sheet] { sheet->finish(kSellByUnit); });
  QObject::connect(fraction, &QPushButton::clicked, sheet, [sheet] { sheet->finish(kSellByFraction); });
  sheet->setBody(body);
  sheet->present();
  const QVariant answer = co_await sheet->result();
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toString();
}

QCoro::Task<std::optional<Category>> pickCategory(ProviderContainer& ref, QWidget* anchor) {
  QPointer<QWidget> guard(anchor);
  ProviderContainer* container = &ref;
  container->read(categoriesProvider).fetchCategories();  // not waited for: the grid follows the list

  auto* sheet = new AppBottomSheet(anchor);
  sheet->setObjectName(QStringLiteral("CategoryPickerSheet"));
  auto* body = new QWidget(sheet);
  if (QWidget* window = anchor->window()) body->setMinimumHeight(static_cast<int>(window->height() * 0.7) - 40);
  auto* col = new QVBoxLayout(body);
  auto* header = new QHBoxLayout;
  auto* close = new QToolButton(body);
  close->setObjectName(QStringLiteral("CategoryPickerClose"));
  close->setText(QStringLiteral("\u2715"));
  auto* title = new QLabel(QStringLiteral("SELECT CATEGORY"), body);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
  header->addWidget(close);
  header->addWidget(title, 1);
  header->addSpacing(close->sizeHint().width());
  col->addLayout(header);
  auto* line = new QFrame(body);
  line->setFrameShape(QFrame::HLine);
  col->addWidget(line);
  auto* add = new AppButton(QStringLiteral("ADD NEW CATEGORY"), AppButton::Variant::Primary, body);
  add->setObjectName(QStringLiteral("AddNewCategoryButton"));
  add->setStyleSheet(QStringLiteral("QPushButton{background:#263238;color:white;border-radius:8px;padding:10px;font-weight:bold;}"));
  col->addWidget(add);
  col->addWidget(new CategoryGrid(*container, sheet), 1);
  QObject::connect(close, &QToolButton::clicked, sheet, [sheet] { sheet->finish({}); });
  QObject::connect(add, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QStringLiteral("add")); });
  sheet->setBody(body);
  sheet->present();

  const QVariant answer = co_await sheet->result();
  if (!answer.isValid() || !guard) co_return std::nullopt;
  if (answer.typeId() == QMetaType::QString) co_return co_await addCategory(*container, guard);
  const qint64 id = answer.toLongLong();
  for (const Category& c : currentCategories(*container))
    if (c.id == id) co_return c;
  co_return std::nullopt;
}

QCoro::Task<std::optional<Category>> addCategory(ProviderContainer& ref, QWidget* anchor) {
  ProviderContainer* container = &ref;
  QPointer<QWidget> guard(anchor);
  auto* dialog = new AppDialog(anchor, QStringLiteral("Add Category"));
  dialog->setObjectName(QStringLiteral("AddCategoryDialog"));
  auto* body = new QWidget(dialog);
  auto* col = new QVBoxLayout(body);
  auto* nameLabel = new QLabel(QStringLiteral("Category Name"), body);
  auto* name = new QLineEdit(body);
  name->setObjectName(QStringLiteral("CategoryNameField"));
  name->setPlaceholderText(QStringLiteral("Category Name"));
  auto* advanceLabel = new QLabel(QStringLiteral("Advance Payment (%)"), body);
  auto* advance = new QLineEdit(QStringLiteral("0"), body);
  advance->setObjectName(QStringLiteral("AdvancePaymentField"));
  advance->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  col->addWidget(nameLabel);
  col->addWidget(name);
  col->addWidget(advanceLabel);
  col->addWidget(advance);
  dialog->setBody(body);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* addButton = dialog->addCheckedButton(QStringLiteral("Add"), true);
  addButton->setObjectName(QStringLiteral("AddCategoryButton"));

  auto chosen = std::make_shared<std::optional<Category>>();
  QPointer<AppDialog> dlg(dialog);
  auto busy = std::make_shared<bool>(false);
  QObject::connect(addButton, &QPushButton::clicked, dialog, [=]() {
    if (*busy) return;
    const QString wanted = name->text().trimmed();
    bool ok = false;
    double pct = advance->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(pct)) pct = 0;
    if (wanted.isEmpty()) return;
    *busy = true;
    [](ProviderContainer* container, QPointer<AppDialog> dlg, QPointer<QWidget> anchor, QString wanted, double pct,
       std::shared_ptr<std::optional<Category>> chosen, std::shared_ptr<bool> busy) -> QCoro::Task<void> {
      const std::optional<QString> error = co_await container->read(categoriesProvider).createCategory(wanted, pct);
      *busy = false;
      if (!dlg || !dlg->isVisible()) co_return;
      std::optional<Category> found;
      for (const Category& c : currentCategories(*container)) {
        if (c.name.trimmed().toLower() == wanted.toLower()) {
          found = c;
          break;
        }
      }
      if (found) {
        *chosen = found;
        const QString text =
            error && error->toLower().contains(QLatin1String("already exists"))
                ? QStringLiteral("Category \"%1\" already exists and has been selected!").arg(found->name)
                : QStringLiteral("Category \"%1\" created successfully!").arg(found->name);
        QWidget* where = anchor ? anchor.data() : dlg->parentWidget();
        dlg->accept();
        if (where) SnackBar::show(where, text, SnackBar::Kind::Success, 4000);
      } else if (!error) {
        dlg->accept();
      } else {
        // At the bottom of the window under the dialog, like every other message.
        SnackBar::show(anchor ? anchor.data() : static_cast<QWidget*>(dlg), *error, SnackBar::Kind::Error, 4000);
      }
    }(container, dlg, guard, wanted, pct, chosen, busy);
  });
  co_await openAndWait(dialog);
  co_return *chosen;
}

}  // namespace tallimor::item_pickers
