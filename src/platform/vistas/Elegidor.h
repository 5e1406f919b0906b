#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The panels through which the person picks a folder or files, or where to
// save one. The
// system's file dialog answers in production; tests put their own in place.
// Each question is window-modal over `padre` and answers once, on the GUI
// thread, with nothing when the person cancels; the answer may come before
// the call returns.
class Elegidor
{
public:
    struct Pregunta
    {
        QString mensaje;          // what the panel asks
        QString boton;            // the button that accepts
        QString inicio;           // the folder it opens in; empty or gone: the home folder
        QStringList filtros;      // name filters ("Fotos y vídeos (*.jpg *.mov)"); empty: any file
        QString nombre;           // when saving, the file name proposed
    };

    virtual ~Elegidor() = default;

    // One folder; creating folders in the panel is allowed.
    virtual void carpeta(QWidget *padre, const Pregunta &pregunta,
                         std::function<void(std::optional<QString>)> respuesta) = 0;
    // One or more existing files; an empty list when cancelled.
    virtual void ficheros(QWidget *padre, const Pregunta &pregunta, std::function<void(QStringList)> respuesta) = 0;

    // Where to save a new file: the chosen path, or none when cancelled. The
    // panel itself asks before an existing file is replaced.
    virtual void guardar(QWidget *padre, const Pregunta &pregunta,
                         std::function<void(std::optional<QString>)> respuesta) = 0;

    static Elegidor &actual();
    // None goes back to the system's own.
    static void poner(std::shared_ptr<Elegidor> otro);
};
