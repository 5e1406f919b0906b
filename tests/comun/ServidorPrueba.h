#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QString>

// An HTTP server of the test's own on the loopback interface: each path
// answers with the status and body it was given (404 otherwise), and every
// request is kept.
class ServidorPrueba
{
public:
    struct Respuesta
    {
        int estado = 200;
        QByteArray cuerpo;
        QByteArray tipo = "application/json";
    };
    struct Recibida
    {
        QString ruta;
        QByteArray metodo;
        QByteArray tipo;
        QByteArray cuerpo;
    };

    ServidorPrueba();

    void responder(const QString &ruta, const Respuesta &respuesta);
    // http://127.0.0.1:<port> followed by the path.
    QString url(const QString &ruta = {}) const;
    const QList<Recibida> &recibidas() const { return lista; }

private:
    QHttpServer http;
    quint16 puerto = 0;
    QHash<QString, Respuesta> respuestas;
    QList<Recibida> lista;
};
