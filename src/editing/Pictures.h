#pragma once
// The pictures of the pages: one family of scalable pictures (resources/icons, one freely
// licensed icon theme) drawn at whatever size and scale the screen asks for, so they stay
// sharp at 200 %. Each picture is named by what it means on the pages, not by its file.

#include <QIcon>
#include <QString>

namespace velquin {

enum class TPicture {
    GiveToClient,   ///< copy a template to the client
    AddClient,
    DeleteClient,
    Delete,         ///< a program, a day, a device, programs on the device
    Transfer,       ///< send a program to the device
    SessionTime,
    Spreadsheet,
    NewProgram,
    CopyProgram,    ///< copy to CUSTOM
    Import,
    Export,
    Configure,      ///< the Days tab
    ConfigureFull,  ///< the full configuration window
    Previous,
    Next,
    Close,
    MicOnly,        ///< session status: microphone only
    SourceOnly,     ///< session status: source only
    SourceAndMic,   ///< session status: source and microphone
};

/// The picture; never null.
QIcon Picture(TPicture picture);

/// The resource files a picture is drawn from (a second file is a badge in its corner).
QStringList PictureFiles(TPicture picture);

}  // namespace velquin
