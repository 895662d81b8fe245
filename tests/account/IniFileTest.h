/*
 * Qt Test case class: each private slot is one test, and each slot ending in _data fills the table
 * of rows that its namesake runs once per row.
 */
#pragma once

#include <QObject>

class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    void writesLikeThePrivateProfileFunctions_data();
    void writesLikeThePrivateProfileFunctions();
    void readsLikeThePrivateProfileFunctions_data();
    void readsLikeThePrivateProfileFunctions();
    void missingFileReadsAsDefaults();
    void binaryGarbageReadsAsAbsentAndSurvivesAWrite();
    void utf16FileStaysUtf16();
    void saveWaitsForTheOtherProgramsRead();
    void refusedWritesName_data();
    void refusedWritesName();
    void writableFileInAFolderThatIsNot();
};
