#include "window/DocumentViewer.h"

#include <QProcess>

namespace quindra {

XdgDocumentViewer::~XdgDocumentViewer() {
    // Answers after the program's end find nobody to tell.
    for (QProcess* process : running_.findChildren<QProcess*>())
        process->disconnect();
}

void XdgDocumentViewer::show(const QString& file, Shown shown) {
    // Watched through its signals, never waited for: a browser that takes
    // seconds to come up, or that xdg-open runs until it is closed, holds
    // nothing here.
    auto* process = new QProcess(&running_);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, shown](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         shown(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, shown](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         shown(false);
                     });
    process->start(QStringLiteral("xdg-open"), {file});
}

}  // namespace quindra
