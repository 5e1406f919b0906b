#pragma once

#include <QWidget>

// The terms of use, the permissions the application asks for and what of
// the person's data leaves the computer, as titled blocks.
class TextoLegal : public QWidget
{
    Q_OBJECT
public:
    explicit TextoLegal(QWidget *padre = nullptr);

    struct Bloque
    {
        QString titulo;
        QString texto;
    };
    static const QList<Bloque> &bloques();

private:
    static QWidget *bloque(const QString &titulo, const QString &texto);
};
