#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace quindra {

// Shows a document in the browser or viewer the desktop offers.
class DocumentViewer {
public:
    // Whether the viewer took the file: false when nothing could be started,
    // or nothing on the desktop could open it.
    using Shown = std::function<void(bool opened)>;

    virtual ~DocumentViewer() = default;
    // Hands the file over without waiting for the viewer; `shown` comes later,
    // on the caller's thread, once the viewer has answered.
    virtual void show(const QString& file, Shown shown) = 0;
};

// xdg-open: the desktop's own choice for the file's type. Its exit status
// says whether anything opened the file (3: no program for it).
class XdgDocumentViewer final : public DocumentViewer {
public:
    XdgDocumentViewer() = default;
    ~XdgDocumentViewer() override;
    XdgDocumentViewer(const XdgDocumentViewer&) = delete;
    XdgDocumentViewer& operator=(const XdgDocumentViewer&) = delete;

    void show(const QString& file, Shown shown) override;

private:
    QObject running_;  // the parent of the xdg-open processes not ended yet
};

}  // namespace quindra
