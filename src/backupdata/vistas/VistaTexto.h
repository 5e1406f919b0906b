#pragma once

#include "core/Texto.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class AreaTexto;
class Marcador;
class PinturasEmoji;

// The sheet's content in which the person reads one text file of "Mis
// datos", marks a word in it, copies all of it or saves a copy of the file.
// The file is read and its document built off the GUI thread; until then
// the area is empty. Each line of the text is a paragraph wrapped at the
// width; what is copied or saved is the file as it is.
class VistaTexto : public QWidget
{
    Q_OBJECT
public:
    VistaTexto(const QString &fichero, const QString &titulo, std::function<void()> alCerrar, QWidget *padre = nullptr);
    // The viewer on a text it is given instead of a file (a message too long
    // for its bubble): the same reading, search and copy; no file to save.
    static VistaTexto *deTexto(const QString &texto, const QString &titulo, std::function<void()> alCerrar,
                               QWidget *padre = nullptr);

    const QString &texto() const { return contenido; }
    bool cargado() const { return leido; }
    // A new query is still being marked in part of a long text.
    bool marcando() const;
    void ponerBusqueda(const QString &busqueda);
    // The marked ranges of the text (its emoji as they are), left to right.
    QList<Texto::Tramo> marcados() const;

    void copiarTodo();
    void guardar();

Q_SIGNALS:
    void cambiado();

private:
    VistaTexto(const QString &fichero, std::optional<QString> dado, const QString &titulo,
               std::function<void()> alCerrar, QWidget *padre);
    void cargar();
    // The emoji's pictures, drawn from `deEmoji`, start to be made, those
    // given first: the first screen's, found before the rest of the text is
    // built.
    void empezarPinturas(const QFont &deEmoji, const QStringList &primeros);

    QString fichero;
    std::optional<QString> dado;
    QString contenido;
    bool leido = false;
    QLineEdit *campo;
    AreaTexto *area;
    Marcador *marcador;
    PinturasEmoji *pinturas = nullptr;
};
