/*
 * Extends Qt's non-native file dialog with extra buttons in its own button box. "Usar esta pasta"
 * records the folder being shown and accepts the dialog. The preview button passes the selected
 * file to the caller's play function and swaps its text through the callback it is given. Both
 * done() and the destructor stop a preview still running. chosen() gives the recorded folder first
 * and falls back to the selection.
 */
#include "window/AudioFileDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

namespace quindra {

const QString AudioFileDialog::kUseFolderText = QStringLiteral("Usar esta pasta");
const QString AudioFileDialog::kPreviewText = QStringLiteral("Ouvir como no telefone");

AudioFileDialog::AudioFileDialog(QWidget* parent, const QString& current, FilePreview preview)
    : QFileDialog(parent, QStringLiteral("Abrir")), preview_(std::move(preview)) {
    setObjectName(QStringLiteral("audioFileDialog"));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    // The shown names are the whole filter texts; the patterns in the last
    // parentheses are what Qt matches and, with the details hidden, not shown.
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    setNameFilters({QStringLiteral("Arquivos de Audio(*.wav;*.mp3) (*.wav *.mp3)"),
                    QStringLiteral("Todos Arquivos (*)")});
    const QFileInfo at(current);
    // A folder opens the dialog there, and a file path is selected. An empty path leaves Qt's
    // default directory.
    if (at.isDir())
        setDirectory(at.absoluteFilePath());
    else if (!current.isEmpty())
        selectFile(current);

    // If the box is not found, the dialog works without the extra buttons.
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        QPushButton* useFolder = buttons->addButton(kUseFolderText, QDialogButtonBox::ActionRole);
        useFolder->setObjectName(QStringLiteral("useFolderButton"));
        connect(useFolder, &QPushButton::clicked, this, [this] {
            // Once folder_ is set, chosen() returns it instead of the selection.
            folder_ = directory().absolutePath();
            done(QDialog::Accepted);
        });
        if (preview_.play) {
            previewButton_ = buttons->addButton(kPreviewText, QDialogButtonBox::ActionRole);
            previewButton_->setObjectName(QStringLiteral("previewButton"));
            previewButton_->setToolTip(
                QStringLiteral("Toca o arquivo selecionado uma vez, na saída de som deste "
                               "computador, como quem liga vai ouvi-lo"));
            connect(previewButton_, &QPushButton::clicked, this, [this] { previewPressed(); });
        }
    }
}

AudioFileDialog::~AudioFileDialog() {
    // Its end is told to a button that is going.
    alive_.reset();
    if (previewing_ && preview_.stop)
        preview_.stop();
}

void AudioFileDialog::done(int result) {
    // Accepting and cancelling both pass here, so a preview never outlasts the dialog.
    if (previewing_ && preview_.stop)
        preview_.stop();
    QFileDialog::done(result);
}

void AudioFileDialog::previewPressed() {
    // previewing_ changes only through the play callback, so the button follows what the player
    // reports, not the press itself.
    if (previewing_) {
        if (preview_.stop)
            preview_.stop();
        return;
    }
    const QString file = selectedFiles().value(0);
    // With a folder selected or nothing selected, the press does nothing.
    if (!QFileInfo(file).isFile())
        return;
    preview_.play(file, [this, alive = std::weak_ptr<char>(alive_)](bool playing) {
        if (alive.lock())
            showPreview(playing);
    });
}

void AudioFileDialog::showPreview(bool playing) {
    previewing_ = playing;
    previewButton_->setText(playing ? QStringLiteral("Parar") : kPreviewText);
}

QString AudioFileDialog::chosen() const {
    if (!folder_.isEmpty())
        return folder_;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

std::unique_ptr<AudioFileDialog> MakeAudioFileDialog(QWidget* parent, const QString& current,
                                                     FilePreview preview) {
    return std::make_unique<AudioFileDialog>(parent, current, std::move(preview));
}

}  // namespace quindra
