/*
 * Checks two pieces of window logic on plain LineState values with no window at all. The first is
 * the texts that describe the line: the band text, the tooltip and one phrase per off-air reason.
 * The second is LineNotices, which receives line states in order through lineChanged and sends
 * desktop notices through a NoticeSender. Each notice case feeds its states to a fresh LineNotices
 * and compares every notice sent, so each case pins one rule of when a silence and its end are
 * told.
 */
#include <gtest/gtest.h>

#include <vector>

#include "window/LineNotices.h"
#include "window/LineTexts.h"

using namespace quindra;

namespace {

const QString kPromo = QStringLiteral("/opt/quindra/Audio/promo.wav");

// On air with the promo file; the 83000 ms default shows as 1:23 in the texts below.
LineState onAir(std::optional<qint64> ms = 83000) {
    return {.onAir = true,
            .reason = OffAirReason::None,
            .file = kPromo,
            .durationMs = ms,
            .hardwarePresent = true};
}
// hardwarePresent follows the reason, so only a HardwareAbsent state reports the hardware missing;
// onPurpose marks pauses the program makes itself.
LineState offAir(OffAirReason why, bool onPurpose = false) {
    return {.onAir = false,
            .reason = why,
            .onPurpose = onPurpose,
            .file = kPromo,
            .durationMs = 83000,
            .hardwarePresent = why != OffAirReason::HardwareAbsent};
}

TEST(LineTexts, TheBandSaysTheStateTheMessageAndItsLength) {
    // Worked lengths: 59500 ms shows as 1:00, so half a second rounds up; 3605000 ms shows as
    // 60:05, so minutes never roll into hours; 400 ms rounds to 0:00; no duration drops the length
    // part entirely.
    const struct {
        LineState line;
        const char* text;
    } cases[] = {
        {onAir(), "No ar · promo.wav · 1:23"},
        {onAir(59500), "No ar · promo.wav · 1:00"},
        {onAir(3600000 + 5000), "No ar · promo.wav · 60:05"},
        {onAir(400), "No ar · promo.wav · 0:00"},
        {onAir(std::nullopt), "No ar · promo.wav"},
        {offAir(OffAirReason::HardwareAbsent), "Fora do ar · hardware desconectado"},
        {offAir(OffAirReason::NoMessage), "Fora do ar · sem mensagem na pasta"},
        {offAir(OffAirReason::SoundServerDown), "Fora do ar · servidor de som indisponível"},
        {offAir(OffAirReason::Swapping, true), "Fora do ar · trocando a mensagem"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineText(c.line), QString::fromUtf8(c.text));

    // On air the tooltip equals the band text; off air with a file known it adds the message's
    // name on a second line, and with the file cleared that line is left out.
    EXPECT_EQ(LineToolTip(onAir()), QStringLiteral("No ar · promo.wav · 1:23"));
    EXPECT_EQ(LineToolTip(offAir(OffAirReason::HardwareAbsent)),
              QStringLiteral("Fora do ar · hardware desconectado\nMensagem: promo.wav"));
    LineState none = offAir(OffAirReason::NoMessage);
    none.file.clear();
    EXPECT_EQ(LineToolTip(none), QStringLiteral("Fora do ar · sem mensagem na pasta"));
}

// The failing reason is printed as its number, so a new reason without a phrase is easy to find.
TEST(LineTexts, EveryReasonHasAPhrase) {
    for (OffAirReason r :
         {OffAirReason::HardwareAbsent, OffAirReason::NoMessage, OffAirReason::SoundServerDown,
          OffAirReason::Swapping, OffAirReason::MessageUnplayable, OffAirReason::SoundStopped,
          OffAirReason::LineTaken, OffAirReason::Opening, OffAirReason::Closing})
        EXPECT_FALSE(OffAirPhrase(r).isEmpty()) << static_cast<int>(r);
}

// Keeps each notice whole, and also as "summary: body" so cases can compare the list sent as plain
// strings.
class RecordingSender final : public NoticeSender {
public:
    void send(const DesktopNotice& n) override {
        sent << n.summary + QStringLiteral(": ") + n.body;
        notices.push_back(n);
    }
    QStringList sent;
    std::vector<DesktopNotice> notices;
};

// Each is a notice's summary plus the ": " separator that RecordingSender puts before the body, so
// a case only writes the body after it.
const QString kOff = QStringLiteral("Mensagem de espera fora do ar: ");
const QString kBack = QStringLiteral("Mensagem de espera de volta ao ar: ");

// Taken together: pauses marked onPurpose (opening, swapping, closing) and LineTaken are never
// told; the first unexpected reason of an off-air spell is told once, later reasons in the same
// spell are not; the return is told only after a told fault, with the on-air band text as its
// body; and a new fault after a return is told again.
TEST(LineNotices, OnlyAnUnexpectedSilenceAndItsEndAreTold) {
    const struct {
        const char* what;
        std::vector<LineState> states;
        QStringList sent;
    } cases[] = {
        {"a start without the hold hardware",
         {offAir(OffAirReason::Opening, true), offAir(OffAirReason::HardwareAbsent)},
         {kOff + QStringLiteral("Hardware desconectado.")}},
        {"a start without a message, and later without the hardware too: told once",
         {offAir(OffAirReason::Opening, true), offAir(OffAirReason::NoMessage),
          offAir(OffAirReason::HardwareAbsent)},
         {kOff + QStringLiteral("Sem mensagem na pasta.")}},
        {"a start whose message cannot play, then a playable one",
         {offAir(OffAirReason::Opening, true), offAir(OffAirReason::MessageUnplayable),
          offAir(OffAirReason::Opening, true), onAir()},
         {kOff + QStringLiteral("Mensagem não reproduzível."),
          kBack + QStringLiteral("No ar · promo.wav · 1:23")}},
        {"a start that reaches the air", {offAir(OffAirReason::Opening, true), onAir()}, {}},
        {"another user's program holds the line and plays it",
         {offAir(OffAirReason::Opening, true), offAir(OffAirReason::LineTaken)},
         {}},
        {"unplugged and back",
         {onAir(), offAir(OffAirReason::HardwareAbsent), offAir(OffAirReason::Opening, true),
          onAir()},
         {kOff + QStringLiteral("Hardware desconectado."),
          kBack + QStringLiteral("No ar · promo.wav · 1:23")}},
        {"a swap's pause is on purpose",
         {onAir(), offAir(OffAirReason::Swapping, true), onAir()},
         {}},
        {"a swap whose new message cannot play",
         {onAir(), offAir(OffAirReason::Swapping, true), offAir(OffAirReason::MessageUnplayable)},
         {kOff + QStringLiteral("Mensagem não reproduzível.")}},
        {"one notice while off air, whatever the reasons",
         {onAir(), offAir(OffAirReason::SoundServerDown), offAir(OffAirReason::HardwareAbsent)},
         {kOff + QStringLiteral("Servidor de som indisponível.")}},
        {"the program's end", {onAir(), offAir(OffAirReason::Closing, true)}, {}},
        {"a second fault after the return is told again",
         {onAir(), offAir(OffAirReason::HardwareAbsent), onAir(),
          offAir(OffAirReason::SoundServerDown)},
         {kOff + QStringLiteral("Hardware desconectado."),
          kBack + QStringLiteral("No ar · promo.wav · 1:23"),
          kOff + QStringLiteral("Servidor de som indisponível.")}},
    };
    // A fresh sender and LineNotices per case, so nothing remembered from one case's states can
    // change the next.
    for (const auto& c : cases) {
        RecordingSender sender;
        LineNotices notices(sender);
        for (const LineState& s : c.states)
            notices.lineChanged(s);
        EXPECT_EQ(sender.sent, c.sent) << c.what;
    }
}

// The fault stays until it is answered; the return, which replaces it on
// screen, is no alarm and goes by itself.
TEST(LineNotices, TheFaultIsUrgentAndStaysTheReturnIsNormalAndExpires) {
    RecordingSender sender;
    LineNotices notices(sender);
    for (const LineState& s : {onAir(), offAir(OffAirReason::HardwareAbsent), onAir()})
        notices.lineChanged(s);
    // Exactly two notices: the leading on-air state sends none, so index 0 is the fault and index
    // 1 the return.
    ASSERT_EQ(sender.notices.size(), 2u);
    EXPECT_TRUE(sender.notices[0].urgent);
    EXPECT_EQ(sender.notices[0].expireMs, -1);
    EXPECT_FALSE(sender.notices[1].urgent);
    EXPECT_GT(sender.notices[1].expireMs, 0);
}

}  // namespace
