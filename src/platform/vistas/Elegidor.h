#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The open panels through which the person picks a folder or files. The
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
        QString inicio;           // the folder it opens in; empty: its own choice
        QStringList filtros;      // name filters ("Fotos y vídeos (*.jpg *.mov)"); empty: any file
    };

    virtual ~Elegidor() = default;

    // One folder; creating folders in the panel is allowed.
    virtual void carpeta(QWidget *padre, const Pregunta &pregunta,
                         std::function<void(std::optional<QString>)> respuesta) = 0;
    // One or more existing files; an empty list when cancelled.
    virtual void ficheros(QWidget *padre, const Pregunta &pregunta, std::function<void(QStringList)> respuesta) = 0;

    // Where to save one item: a path that may not exist yet, `nombre` offered
    // as its name; none when cancelled. Replacing an existing item is asked
    // about in the panel itself.
    virtual void guardar(QWidget *padre, const Pregunta &pregunta, const QString &nombre,
                         std::function<void(std::optional<QString>)> respuesta) = 0;

    static Elegidor &actual();
    // None goes back to the system's own.
    static void poner(std::shared_ptr<Elegidor> otro);
};
