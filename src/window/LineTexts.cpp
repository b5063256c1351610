/*
 * Builds every operator-facing text about the line from a LineState. OffAirPhrase and DurationText
 * feed LineText, the tooltip adds the waiting message's name, and the two notice builders fill in
 * a DesktopNotice.
 */
#include "window/LineTexts.h"

#include <QFileInfo>

namespace quindra {

namespace {

const QString kSeparator = QStringLiteral(" · ");
constexpr int kBackOnAirShownMs = 10000;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace

QString OffAirPhrase(OffAirReason reason) {
    switch (reason) {
        case OffAirReason::None:
            return {};
        case OffAirReason::HardwareAbsent:
            return QStringLiteral("hardware desconectado");
        case OffAirReason::NoMessage:
            return QStringLiteral("sem mensagem na pasta");
        case OffAirReason::SoundServerDown:
            return QStringLiteral("servidor de som indisponível");
        case OffAirReason::Swapping:
            return QStringLiteral("trocando a mensagem");
        case OffAirReason::MessageUnplayable:
            return QStringLiteral("mensagem não reproduzível");
        case OffAirReason::SoundStopped:
            return QStringLiteral("som interrompido");
        case OffAirReason::LineTaken:
            return QStringLiteral("hardware em uso por outro usuário");
        case OffAirReason::Opening:
            return QStringLiteral("abrindo o canal");
        case OffAirReason::Closing:
            return QStringLiteral("sistema finalizado");
    }
    // Reached only for a value outside the listed enumerators, which gives an empty phrase.
    return {};
}

QString DurationText(qint64 ms) {
    // Negatives become zero, and the rest is rounded half up. So 1499 ms gives 1 s, "0:01"; 1500
    // ms gives 2 s; and 89600 ms gives 90 s, "1:30". Minutes never wrap into hours.
    const qint64 seconds = (std::max<qint64>(ms, 0) + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString LineText(const LineState& line) {
    if (!line.onAir)
        return QStringLiteral("Fora do ar") + kSeparator + OffAirPhrase(line.reason);
    QString text = QStringLiteral("No ar") + kSeparator + fileName(line.file);
    // Without a known duration the text ends at the file name.
    if (line.durationMs)
        text += kSeparator + DurationText(*line.durationMs);
    return text;
}

QString LineToolTip(const LineState& line) {
    QString text = LineText(line);
    if (!line.onAir && !line.file.isEmpty())
        text += QStringLiteral("\nMensagem: ") + fileName(line.file);
    return text;
}

DesktopNotice OffAirNotice(const LineState& line) {
    QString body = OffAirPhrase(line.reason);
    // The reason None gives an empty phrase, so the body is only ".".
    if (!body.isEmpty())
        body[0] = body[0].toUpper();
    // expireMs keeps its default of -1, so the off-air notice stays for as long as the server
    // keeps such notices.
    return {.summary = QStringLiteral("Mensagem de espera fora do ar"),
            .body = body + QLatin1Char('.'),
            .urgent = true};
}

DesktopNotice BackOnAirNotice(const LineState& line) {
    // Good news needs no answer: it goes by itself.
    return {.summary = QStringLiteral("Mensagem de espera de volta ao ar"),
            .body = LineText(line),
            .expireMs = kBackOnAirShownMs};
}

}  // namespace quindra
