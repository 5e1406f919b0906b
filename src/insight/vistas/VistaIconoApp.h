#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// An app's icon as a widget of its own, for the cards that are not drawn by
// a delegate: "<bundle id>.png" in the icon folder, or the placeholder. The
// picture is read when first drawn.
class VistaIconoApp : public QWidget
{
    Q_OBJECT
public:
    VistaIconoApp(const QString &identificador, const QString &carpeta, QWidget *padre = nullptr);

    // Whether a picture was found (read now, when not drawn yet).
    bool tieneImagen() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    void cargar() const;

    QString ruta;
    mutable bool cargado = false;
    mutable QImage imagen;
};
