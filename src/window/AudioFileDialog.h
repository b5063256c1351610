#pragma once

#include <QFileDialog>
#include <functional>
#include <memory>

class QPushButton;

namespace quindra {

// What the dialog's "Ouvir como no telefone" asks of the program: play a
// file as a caller hears it (told true as it starts and false once it has
// ended), and stop it.
struct FilePreview {
    std::function<void(const QString& path, std::function<void(bool playing)> shown)> play;
    std::function<void()> stop;
};

// The browse button's dialog: an audio file to open, the filters reading
// "Arquivos de Audio(*.wav;*.mp3)" and "Todos Arquivos", starting at the
// field's current folder. Qt's own words in it follow the system's language.
//
// A file dialog alone cannot accept a folder, and the usual first set-up is
// an empty one; "Usar esta pasta" takes the folder being shown.
//
// Given a preview, "Ouvir como no telefone" plays the selected file as a
// caller will hear it, before it is dropped; it reads "Parar" while it plays,
// and the preview ends with the dialog.
class AudioFileDialog : public QFileDialog {
public:
    AudioFileDialog(QWidget* parent, const QString& current, FilePreview preview = {});
    ~AudioFileDialog() override;

    void done(int result) override;

    // After an accepted run: the chosen file, or the folder taken with
    // "Usar esta pasta".
    QString chosen() const;

    static const QString kUseFolderText;
    static const QString kPreviewText;

private:
    void previewPressed();
    void showPreview(bool playing);

    QString folder_;
    FilePreview preview_;
    QPushButton* previewButton_ = nullptr;
    bool previewing_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();  // for the preview's answers
};

std::unique_ptr<AudioFileDialog> MakeAudioFileDialog(QWidget* parent, const QString& current,
                                                     FilePreview preview = {});

}  // namespace quindra
