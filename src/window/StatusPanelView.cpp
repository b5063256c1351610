/*
 * Builds the status panel: three system rows in a grid, a separator line, then a vertical CPU
 * gauge beside four captioned rows, each with a value label and a horizontal bar. The constructor
 * stores each value label in labels_ and each bar in bars_, keyed by its enum. The setters and
 * statusLabel look widgets up there and do nothing, or return an empty string, for a key that was
 * never added. Every value label is a SpokenLabel built with the loop that was passed in.
 */
#include "window/StatusPanelView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "window/LevelBar.h"
#include "window/SpokenLabel.h"

namespace quindra {

namespace {

// Every caption gets the same object name "caption"; the value widgets get their own names.
QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("caption"));
    return l;
}

}  // namespace

StatusPanelView::StatusPanelView(EventLoop& loop, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("statusPanel"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAccessibleName(QStringLiteral("Status do sistema"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 5, 8, 6);
    col->setSpacing(4);

    // Rows 1 to 3: the system, filled once at start; version and build
    // share a line.
    auto* os = new QGridLayout;
    os->setHorizontalSpacing(6);
    os->setVerticalSpacing(2);
    // Each system row is a caption in the given column and a bold, mouse-selectable value in the
    // next one.
    const auto addOsRow = [&](StatusLabel which, const char* objectName, const char* caption,
                              const char* subject, int row, int column) {
        QLabel* c = Caption(QString::fromUtf8(caption), this);
        auto* value = new SpokenLabel(loop, QString::fromUtf8(subject), this);
        value->setObjectName(QString::fromLatin1(objectName));
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The buddy links the caption to its value label.
        c->setBuddy(value);
        os->addWidget(c, row, column);
        // Only the name row (row 0, column 0) spans three columns, so it reaches across the width
        // taken by the version and build pair below it.
        os->addWidget(value, row, column + 1, 1, column == 0 && row == 0 ? 3 : 1);
        labels_.insert(which, value);
    };
    addOsRow(StatusLabel::OsName, "osName", "SO", "Sistema operacional", 0, 0);
    addOsRow(StatusLabel::OsVersion, "osVersion", "Versão", "Versão", 1, 0);
    addOsRow(StatusLabel::OsBuild, "osBuild", "Build", "Build", 1, 2);
    // Column 3, the build value, takes the spare width.
    os->setColumnStretch(3, 1);
    col->addLayout(os);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    col->addWidget(line);

    // Row 4 beside rows 5 to 8: the CPU gauge at the left.
    auto* figures = new QHBoxLayout;
    figures->setSpacing(10);
    auto* cpuColumn = new QVBoxLayout;
    cpuColumn->setSpacing(2);
    QLabel* cpuCaption = Caption(QStringLiteral("CPU"), this);
    cpuCaption->setAlignment(Qt::AlignHCenter);
    cpuColumn->addWidget(cpuCaption);
    cpu_ = new LevelBar(Qt::Vertical, QColor(60, 179, 75), this);
    cpu_->setObjectName(QStringLiteral("cpuUsage"));
    cpu_->setAccessibleName(QStringLiteral("CPU"));
    cpu_->setFixedWidth(44);
    // The same call setCpuUsage makes, with a reading of zero.
    cpu_->setRange(100, 0);
    cpuColumn->addWidget(cpu_, 1, Qt::AlignHCenter);
    figures->addLayout(cpuColumn);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    struct Row {
        StatusBar bar;
        const char* barName;
        StatusLabel label;
        const char* labelName;
        const char* caption;
        const char* initialText;
    };
    // Each entry ties a bar's key and object name to a label's key and object name, with the
    // caption and the label's text before the first update.
    const Row barRows[] = {
        {StatusBar::PhysicalMemory, "physicalMemoryBar", StatusLabel::PhysicalMemory,
         "physicalMemory", "Memória Física Livre", "memLabel1"},
        {StatusBar::VirtualMemory, "virtualMemoryBar", StatusLabel::VirtualMemory, "virtualMemory",
         "Memória Virtual Livre", "memLabel2"},
        {StatusBar::PagingMemory, "pagingMemoryBar", StatusLabel::PagingMemory, "pagingMemory",
         "Memoria de Páginação", "memLabel3"},
        {StatusBar::Disk, "diskBar", StatusLabel::Disk, "disk", "Espaço livre no HD", "memLabel3"},
    };
    // Each row: its caption, the figures right-aligned under it, the bar.
    for (const Row& r : barRows) {
        const QString caption = QString::fromUtf8(r.caption);
        QLabel* c = Caption(caption, this);
        // The caption is also passed to the SpokenLabel.
        auto* value = new SpokenLabel(loop, caption, this);
        value->setText(QString::fromLatin1(r.initialText));
        value->setObjectName(QString::fromLatin1(r.labelName));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        auto* bar = new LevelBar(Qt::Horizontal, QColor(96, 165, 250), this);
        bar->setObjectName(QString::fromLatin1(r.barName));
        bar->setAccessibleName(caption);
        rows->addWidget(c);
        rows->addWidget(value);
        rows->addWidget(bar);
        rows->addSpacing(3);
        // Later setters find these widgets by key; inserting an existing key would replace the
        // earlier widget.
        labels_.insert(r.label, value);
        bars_.insert(r.bar, bar);
    }
    // The stretch keeps the rows packed at the top when the panel is taller than they need.
    rows->addStretch();
    figures->addLayout(rows, 1);
    col->addLayout(figures, 1);
}

void StatusPanelView::setStatusLabel(StatusLabel l, const QString& text) {
    // Keys without a label, such as one never added, are ignored.
    if (SpokenLabel* label = labels_.value(l))
        label->setText(text);  // an equal text repaints nothing
}

void StatusPanelView::setStatusBar(StatusBar b, const GaugeRange& range) {
    // A bar gets the range's maximum and its user value, in that order.
    if (LevelBar* bar = bars_.value(b))
        bar->setRange(range.maxValue(), range.userValue());
}

void StatusPanelView::setCpuUsage(int percent) {
    cpu_->setRange(100, percent);
}

QString StatusPanelView::statusLabel(StatusLabel l) const {
    // Empty for a key with no label.
    const QLabel* label = labels_.value(l);
    return label ? label->text() : QString();
}

}  // namespace quindra
