/*
 * Turns LineFigures into the text of the metrics file: the mark line, then a HELP line and a TYPE
 * line for each metric, followed by its sample. Metric() writes that header pair and appends
 * whatever sample it is handed. Sample() formats a plain name-and-value line, and LabelValue()
 * escapes the one label value the text carries. A figure with no value (no message, no swap yet,
 * no write time) leaves its header standing without a sample line.
 */
#include "metrics/PrometheusText.h"

namespace quindra {

// The mark ends in a line feed, so the first HELP line starts on a line of its own.
const QString kPrometheusFileMark =
    QStringLiteral("# Quindra (espera): hold line metrics, rewritten at each change.\n");

namespace {

// Label values escape the backslash, the double quote and the line feed.
QString LabelValue(const QString& text) {
    // The reserve covers the text as it is; escapes only make it longer, so say "hi" becomes say
    // \"hi\".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

void Metric(QString& out, const char* name, const char* type, const char* help,
            const QString& sample) {
    // %1 appears twice, so the name heads both lines; for quindra_on_air the TYPE line reads "#
    // TYPE quindra_on_air gauge".
    out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
               .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
    out += sample;
}

// The signed and unsigned overloads let each value reach QString::arg as its own type, without
// conversion; a value of 3 gives "quindra_swaps_total 3\n".
QString Sample(const char* name, std::int64_t value) {
    return QStringLiteral("%1 %2\n").arg(QLatin1String(name)).arg(value);
}

QString Sample(const char* name, std::uint64_t value) {
    return QStringLiteral("%1 %2\n").arg(QLatin1String(name)).arg(value);
}

}  // namespace

QString PrometheusText(const LineFigures& f) {
    QString out = kPrometheusFileMark;
    // The bool widens to 1 or 0, which is the gauge's value.
    Metric(out, "quindra_on_air", "gauge", "1 while the hold message is on air.",
           Sample("quindra_on_air", std::int64_t{f.onAir}));
    Metric(out, "quindra_hardware_present", "gauge", "1 while the hold hardware is plugged in.",
           Sample("quindra_hardware_present", std::int64_t{f.hardwarePresent}));
    // A message hold.wav gives quindra_message_info{file="hold.wav"} 1; with no message, only the
    // header is written.
    Metric(
        out, "quindra_message_info", "gauge", "The message on air, by file name.",
        f.message.isEmpty()
            ? QString()
            : QStringLiteral("quindra_message_info{file=\"%1\"} 1\n").arg(LabelValue(f.message)));
    Metric(out, "quindra_on_air_seconds_total", "counter",
           "Seconds the message has been on air since the program started.",
           Sample("quindra_on_air_seconds_total", f.onAirSeconds));
    Metric(out, "quindra_swaps_total", "counter", "Messages put on air since the program started.",
           Sample("quindra_swaps_total", f.swaps));
    Metric(out, "quindra_off_air_events_total", "counter",
           "Times the line went silent without being asked to.",
           Sample("quindra_off_air_events_total", f.offAirEvents));
    Metric(out, "quindra_sound_faults_total", "counter",
           "Sound faults: the sound server or the hold device lost, underrun bursts.",
           Sample("quindra_sound_faults_total", f.soundFaults));
    // Before any swap the optional is empty, so the metric has its header but no sample.
    Metric(out, "quindra_last_swap_timestamp_seconds", "gauge",
           "When the last message went on air, in Unix time.",
           f.lastSwapUnixSeconds
               ? Sample("quindra_last_swap_timestamp_seconds", *f.lastSwapUnixSeconds)
               : QString());
    Metric(out, "quindra_written_timestamp_seconds", "gauge",
           "When the program last wrote this file, in Unix time; it rewrites it every minute.",
           f.writtenUnixSeconds ? Sample("quindra_written_timestamp_seconds", *f.writtenUnixSeconds)
                                : QString());
    return out;
}

}  // namespace quindra
