#pragma once

#include <QString>
#include <QStringList>

namespace quindra {

// Where the program and its data live.
struct Paths {
    QString appDir;             // with a trailing '/'
    QString executablePath;     // the running binary, for the autostart entry
    QString defaultDropFolder;  // used when the stored drop folder names no folder; empty
                                // when the user has no home folder
    QString homeFolder;         // the user's home folder, never a drop folder itself
    QString storeFile;          // the settings store's file; its folder is never a drop folder
    QString logFile;            // the status record's file, rotated beside itself; may be empty
    QStringList manualPlaces;   // where the manual's HTML form may be, the installed one first

    QString messageFolder() const { return appDir + QStringLiteral("Audio"); }
};

// The line's runtime state. The engine keeps it, on its own thread: no other
// thread reads or writes it (the window is told what it shows by messages,
// and keeps copies of its own). Each group is handed writable to the one
// class that owns it, named above the group, and every other reader sees it
// through a const RuntimeState.

// Written by the hold channel.
struct ChannelFlags {
    // Set when the start timer opens the channel, cleared when the hardware
    // goes away: the message loops, and the drop folder is watched, only
    // while it is set.
    bool active = false;
};

// Written by the message rotation: a swap in progress keeps the end of a
// pass from restarting the message (and so does a shutdown, through it).
struct SwapFlags {
    bool replaySuspended = false;
    // Armed before a swap's pause; its timer clears it to end the pause.
    bool pauseActive = true;
};

// The history of the messages as the store keeps it and the main page
// shows it; the notice of a swap quotes it.
struct MessageHistory {
    QString previousFile;   // the name of the message before the one on air
    QString since;          // when the message on air went on air
    QString previousSince;  // when the one before went on air
    QString previousUntil;  // and when it went off air
};

// Written by the message rotation and its swap (the history also by the
// engine's start-up, as stored), and the notes by the sound check: the
// message on air.
struct MessageOnAir {
    QString file;  // full path, or empty
    MessageHistory history;
    // What the last swap's message will sound like on the phone, as its
    // lines said it, for the swap's notice; empty when nothing was measured.
    QStringList soundNotes;
};

// Written by the start-up scan for the hold hardware.
struct ScanFlags {
    bool hardwareFound = false;
};

// Written by the settings' commands to the engine (and the start-up, as
// stored). The window keeps its own copy, written by the settings page.
struct SettingCopies {
    QString dropFolder;   // as last read or typed
    QString metricsFile;  // as last read or typed; empty: no metrics
    bool levelMessages = false;
    bool previewALaw = false;  // the telephone preview's companding law
};

struct RuntimeState {
    ChannelFlags channel;
    SwapFlags swap;
    MessageOnAir onAir;
    ScanFlags scan;
    SettingCopies settings;
};

}  // namespace quindra
