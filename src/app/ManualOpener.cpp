#include "app/ManualOpener.h"

#include <QDir>
#include <QFileInfo>

#include "core/MessageLog.h"
#include "window/DocumentViewer.h"

namespace quindra {

namespace {

const QString kElsewhere = QStringLiteral(" Ele também pode ser lido com \"man espera\".");

}  // namespace

QStringList ManualOpener::PlacesBeside(const QString& executableDir) {
    // The operator's guide first; the manual page's HTML form where an
    // installation lacks the guide.
    QStringList places;
    for (const QString& page : {QStringLiteral("guia/index.html"), QStringLiteral("espera.html")}) {
        places << QDir::cleanPath(executableDir + QStringLiteral("/../share/doc/quindra/") + page)
               << QDir::cleanPath(executableDir + QStringLiteral("/../../dist/") + page);
    }
    return places;
}

void ManualOpener::open() {
    if (!viewer_) {
        log_.write(QStringLiteral("O manual não é aberto sem tela.") + kElsewhere);
        return;
    }
    for (const QString& place : places_) {
        if (!QFileInfo(place).isFile())
            continue;
        // The viewer answers later; the log outlives the window's loop.
        viewer_->show(place, [&log = log_, place](bool opened) {
            if (!opened)
                log.write(QStringLiteral("Nenhum navegador ou visualizador abriu o manual %1.")
                              .arg(QDir::toNativeSeparators(place)) +
                          kElsewhere);
        });
        return;
    }
    log_.write(QStringLiteral("O manual não foi encontrado nesta instalação.") + kElsewhere);
}

}  // namespace quindra
