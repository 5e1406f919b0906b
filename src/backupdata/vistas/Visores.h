#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The viewers of "Mis datos" as sheets: each opens at once, window-modal over
// `padre`'s window, and is deleted when it closes, however it is closed
// ("Cerrar", Escape, the window's close). `alCerrar`, when given, hears that
// it closed, once. The returned dialog is already open.
namespace Visores {

// The conversations reader on a folder that holds chat files directly
// ("Mensajes", "WhatsApp/Chats" or "WhatsApp Business/Chats"); `titulo`
// heads the sheet ("Mensajes", "WhatsApp", "WhatsApp Business").
QDialog *abrirConversaciones(QWidget *padre, const QString &carpeta, const QString &titulo,
                             std::function<void()> alCerrar = {});
// The text viewer on one text file, titled with the file's name without its
// extension.
QDialog *abrirTexto(QWidget *padre, const QString &fichero, std::function<void()> alCerrar = {});
// The text viewer on a text that is no file of its own (one message of a
// chat), titled `titulo`.
QDialog *abrirTextoDado(QWidget *padre, const QString &texto, const QString &titulo, std::function<void()> alCerrar = {});
// The table viewer on one CSV file (";" or "," between fields), titled with
// the file's name without its extension.
QDialog *abrirTabla(QWidget *padre, const QString &fichero, std::function<void()> alCerrar = {});

// The title a viewer gets for a file: its name without the last extension.
QString tituloDe(const QString &fichero);

}
