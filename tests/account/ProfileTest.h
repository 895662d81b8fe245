/*
 * Declares the Qt Test class for the profile tests. QTest runs each private slot as a test
 * function, in declaration order. A slot ending in _data runs first to add rows, and its partner
 * of the same name without the suffix then runs once per row.
 */
#pragma once

#include <QObject>

/* Q_OBJECT makes moc list these slots, which is how QTest finds them. moc also generates calls to
   each slot, so a slot declared here without a definition makes the link fail. */
class ProfileTest : public QObject {
    Q_OBJECT
private slots:
    void aNewProfileIsEmptyAndTouchesNoFile();
    void loadFillsEveryFieldWithDefaults_data();
    void loadFillsEveryFieldWithDefaults();
    void loadWithoutFileChangesNothing();
    void saveWritesTheEightKeysInOrder();
    void saveKeepsEverythingElse();
    void newFileIsTheOwnersAlone();
    void savingAPasswordClosesFileAndFolder_data();
    void savingAPasswordClosesFileAndFolder();
    void scramblingWrapsTheKey();
    void saveAndLoadGiveBackEveryField();
    void valuesThatWouldNotReadBack_data();
    void valuesThatWouldNotReadBack();
    void passwordsTheFileCannotCarry_data();
    void passwordsTheFileCannotCarry();
    void valuesOutsideCp1252_data();
    void valuesOutsideCp1252();
    void utf16FileCarriesEveryText_data();
    void utf16FileCarriesEveryText();
    void emptyPasswordWritesEmptyId();
    void saveFailureNamesTheFile();
    void saveReplacesTheFileOnce();
    void saveOnAFullDiskKeepsTheFile();
    void saveWritesOnlyWhatChangedHere_data();
    void saveWritesOnlyWhatChangedHere();
    void reloadTakesWhatTheOtherProgramSaved();
    void reloadOfAnUnreadableFileKeepsTheProfile();
    void keepYesterdayReadsAsANumber_data();
    void keepYesterdayReadsAsANumber();
    void keepYesterdayIsWrittenOnlyWhenChanged_data();
    void keepYesterdayIsWrittenOnlyWhenChanged();
    void keepYesterdaySavedByTheOtherProgramIsTakenUp();
    void proxyKeysAreWrittenOnlyWhenSet_data();
    void proxyKeysAreWrittenOnlyWhenSet();
    void capReadsAsAWholeNumber_data();
    void capReadsAsAWholeNumber();
    void capIsWrittenOnlyWhenChanged_data();
    void capIsWrittenOnlyWhenChanged();
    void capReachesTheSessionWhenLoaded();
};
