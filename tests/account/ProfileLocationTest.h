/*
 * Qt Test slots for profile-location cases; each _data slot feeds rows to its namesake.
 */
#pragma once

#include <QObject>

class ProfileLocationTest : public QObject {
    Q_OBJECT
private slots:
    void choosesTheProfile_data();
    void choosesTheProfile();
    void packageFolderSeenThroughALink();
    void userFolderIsCreated();
    void userMayWriteTriesThePath();
    void userMayWriteRefusesAReadOnlyFolder();
};
