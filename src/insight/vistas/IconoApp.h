#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// An app's icon: "<bundle id>.png" in the icon folder, drawn 30 × 30, or a
// dashed placeholder when there is none. The picture is read when first drawn.
class IconoApp : public QWidget
{
    Q_OBJECT
public:
    IconoApp(const QString &identificador, const QString &carpeta, QWidget *padre = nullptr);

    // The file the icon would come from; empty when the identifier cannot
    // name a file inside the folder.
    static QString fichero(const QString &identificador, const QString &carpeta);

    // Whether a picture was found (read now, when not drawn yet).
    bool tieneImagen() const;

    static constexpr int lado = 30;

    QSize sizeHint() const override { return QSize(lado, lado); }

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    void cargar() const;

    QString ruta;
    mutable bool cargado = false;
    mutable QPixmap imagen;
};
