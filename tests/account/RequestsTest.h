/*
 * Declares the QtTest slots for the account request tests. Each slot ending in _data supplies the
 * rows for the slot of the same name without that suffix, and QtTest runs that slot once per row.
 */
#pragma once

#include <QObject>

class RequestsTest : public QObject {
    Q_OBJECT
private slots:
    void bothRequestsEncodeEveryValue_data();
    void bothRequestsEncodeEveryValue();
    void listStampGoesDayFirstWhateverTheSettings_data();
    void listStampGoesDayFirstWhateverTheSettings();
    void dayCodeFollowsTheInjectedDate_data();
    void dayCodeFollowsTheInjectedDate();
    void signInReadsTheFirstObject_data();
    void signInReadsTheFirstObject();
    /* signInFillsTheProfile, silentSignInOfANewInstallationSendsNothing,
       emptySignInAnswerSavesAndRefuses and euroSignOfAnIso885915AnswerIsStored have no _data
       partner, so QtTest runs each of them once. */
    void signInFillsTheProfile();
    void silentSignInUsesTheSavedProfile_data();
    void silentSignInUsesTheSavedProfile();
    void silentSignInOfANewInstallationSendsNothing();
    void givenEmailDoesNotReadTheFile_data();
    void givenEmailDoesNotReadTheFile();
    void emptySignInAnswerSavesAndRefuses();
    void listGivesEveryArquivoInOrder_data();
    void listGivesEveryArquivoInOrder();
    void answersAreDecodedByTheirCharset_data();
    void answersAreDecodedByTheirCharset();
    void euroSignOfAnIso885915AnswerIsStored();
    void failuresLeaveTheFileAsItWas_data();
    void failuresLeaveTheFileAsItWas();
    void audioUrlIsOnePathSegment_data();
    void audioUrlIsOnePathSegment();
    void copiesShareASessionOtherClientsNever_data();
    void copiesShareASessionOtherClientsNever();
};
