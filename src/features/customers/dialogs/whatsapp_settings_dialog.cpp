/*
 * Edits two message templates side by side in tabs and shows under each how it reads with sample
 * values. The constructor builds both pages, fills the editors and connects them to refresh, which
 * substitutes the samples again after every change. Saving hands the raw texts, placeholders
 * included, to the caller's callback; cancelling closes without calling it. The dialog stores
 * nothing itself.
 */
#include "features/customers/dialogs/whatsapp_settings_dialog.h"

#include "core/widgets/shown_texts.h"
#include "core/widgets/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Builds one tab and hands its editor and preview label back through the two pointers, which must
// not be null. The widgets belong to the page, so the caller keeps the pointers without deleting
// them.
QWidget* page(QWidget* parent, const QString& variables, const QString& hint, QPlainTextEdit** editor,
              QLabel** preview) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("TemplatePage"));
  w->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the white background to the page itself, so the preview's grey is left
  // alone.
  w->setStyleSheet(QStringLiteral("#TemplatePage { background: white; }"));
  auto* col = new QVBoxLayout(w);
  auto* vars = new QLabel(variables, w);
  vars->setStyleSheet(QStringLiteral("color:#757575; font-size:12px;"));
  col->addWidget(vars);
  *editor = new QPlainTextEdit(w);
  (*editor)->setPlaceholderText(hint);
  (*editor)->setFixedHeight((*editor)->fontMetrics().lineSpacing() * 3 + 16);
  col->addWidget(*editor);
  auto* label = new QLabel(QStringLiteral("Preview:"), w);
  label->setStyleSheet(QStringLiteral("font-weight:700;"));
  col->addWidget(label);
  *preview = new QLabel(w);
  (*preview)->setObjectName(QStringLiteral("Preview"));
  (*preview)->setTextFormat(Qt::PlainText);
  (*preview)->setWordWrap(true);
  col->addWidget(*preview);
  col->addStretch();
  return w;
}

// An empty template gets a notice in a paler colour instead of a blank box. A template of spaces
// is not empty and is shown as it is.
void showPreview(QLabel* label, const QString& text) {
  label->setText(text.isEmpty() ? QStringLiteral("Template is empty") : text);
  label->setStyleSheet(text.isEmpty() ? QStringLiteral("background:#F5F5F5; padding:8px; color:#9E9E9E;")
                                      : QStringLiteral("background:#F5F5F5; padding:8px; color:#212121;"));
}

}  // namespace

WhatsAppSettingsDialog::WhatsAppSettingsDialog(const QString& greeting, const QString& due, SaveAction onSave,
                                               QWidget* parent)
    : InWindowDialog(parent), onSave_(std::move(onSave)) {
  setObjectName(QStringLiteral("WhatsAppSettingsDialog"));
  setWindowTitle(QStringLiteral("WhatsApp Template Settings"));
  setStyleSheet(QStringLiteral("QDialog#WhatsAppSettingsDialog { background: white; }"));
  auto* col = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("WhatsApp Template Settings"), this);
  title->setStyleSheet(QStringLiteral("font-size:18px; font-weight:700;"));
  col->addWidget(title);
  tabs_ = new QTabWidget(this);
  // The fixed size keeps the dialog steady while the previews change; a long preview wraps within
  // this width.
  tabs_->setFixedWidth(450);
  tabs_->setStyleSheet(QStringLiteral("QTabWidget::pane { background: white; border: 1px solid #E0E0E0; }"));
  tabs_->setFixedHeight(260 + tabs_->tabBar()->sizeHint().height());
  tabs_->addTab(page(tabs_, QStringLiteral("Variables: {customer_name}, {msg}"),
                     QStringLiteral("Enter birthday template..."), &bday_, &bdayPreview_),
                shownText(QStringLiteral("Birthday")));
  tabs_->addTab(page(tabs_, QStringLiteral("Variables: {customer_name}, {due_bills}, {currency}, {due_amount}"),
                     QStringLiteral("Enter due reminder template..."), &due_, &duePreview_),
                shownText(QStringLiteral("Due Customer")));
  col->addWidget(tabs_);
  // Filled before the signals are connected, so loading the texts does not trigger refresh; the
  // call at the end of the constructor draws both previews once.
  bday_->setPlainText(greeting);
  due_->setPlainText(due);
  connect(bday_, &QPlainTextEdit::textChanged, this, &WhatsAppSettingsDialog::refresh);
  connect(due_, &QPlainTextEdit::textChanged, this, &WhatsAppSettingsDialog::refresh);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = new AppButton(QStringLiteral("Cancel"), AppButton::Variant::Text, this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* save = new AppButton(QStringLiteral("Save"), AppButton::Variant::Primary, this);
  save->setObjectName(QStringLiteral("SaveButton"));
  connect(save, &QPushButton::clicked, this, [this] {
    // Both templates go out together, even if just one was edited, and an empty one is passed on
    // unchanged. Without a callback the dialog simply closes.
    if (onSave_) onSave_(bday_->toPlainText(), due_->toPlainText());
    accept();
  });
  actions->addWidget(cancel);
  actions->addWidget(save);
  col->addLayout(actions);
  refresh();
}

// Returns what the label shows, so an empty template gives the notice and not an empty string.
QString WhatsAppSettingsDialog::greetingPreview() const { return bdayPreview_->text(); }
QString WhatsAppSettingsDialog::duePreview() const { return duePreview_->text(); }

// The placeholders must match those that fillGreeting and fillDue replace, or the preview would
// differ from the message. For example, "{currency}{due_amount}" becomes the rupee sign followed
// by 1250. An unknown placeholder stays as typed, which makes a misspelling visible.
void WhatsAppSettingsDialog::refresh() {
  QString g = bday_->toPlainText();
  g.replace(QStringLiteral("{customer_name}"), kSampleName).replace(QStringLiteral("{msg}"), QStringLiteral("Happy Birthday"));
  showPreview(bdayPreview_, g);
  QString d = due_->toPlainText();
  d.replace(QStringLiteral("{customer_name}"), kSampleName)
      .replace(QStringLiteral("{due_bills}"), QStringLiteral("3"))
      .replace(QStringLiteral("{currency}"), QString::fromUtf8("\u20B9"))
      .replace(QStringLiteral("{due_amount}"), QStringLiteral("1250"));
  showPreview(duePreview_, d);
}

}  // namespace tallimor
