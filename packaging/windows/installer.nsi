; The Windows installer of QUIVEL PR. scripts/package-windows stages the files and runs makensis with:
;   VERSION  the project's version          STAGE  the staged program folder
;   OUTFILE  the installer's path           ICON   QuivelPR.ico
;   FILES / UNFILES  the generated lists of what to install and remove (one line per file and folder)
;   SIGN     only with a code-signing certificate: the command that signs an executable in place
; Per user, without administrator rights: cfg.ini beside QuivelPR.exe stays writable.
; A 64-bit installer for a 64-bit program (it also runs under a 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

; Windows warns about unsigned programs, and antivirus products distrust them. The uninstaller is written
; by the installer from a copy inside it: that copy is signed before it goes in, the installer once whole.
!ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0
    !finalize '"${SIGN}" "%1"' = 0
!endif

!define PRODUCT "QUIVEL PR"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QUIVEL PR"

Name "${PRODUCT}"
Caption "Instalação do ${PRODUCT} ${VERSION}"
UninstallCaption "Desinstalação do ${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalação do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "${COMPANY}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BMP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_BMP}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "Este assistente instala o ${PRODUCT} ${VERSION} para o seu usuário do Windows, sem pedir permissão de administrador.$\r$\n$\r$\nO ${PRODUCT} fica na área de notificação e mantém a pasta da rádio abastecida com os áudios diários do serviço.$\r$\n$\r$\nSe uma versão anterior estiver aberta, o assistente pergunta antes de fechá-la; suas configurações (cfg.ini) são mantidas.$\r$\n$\r$\nClique em Próximo para continuar."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\QuivelPR.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT} agora"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "O ${PRODUCT} será removido da pasta abaixo; a pasta dos áudios da rádio não é tocada.$\r$\nSe ele estiver aberto, o desinstalador pergunta antes de fechá-lo."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

; Ends a running QUIVEL PR (and a running companion) so that its files can be replaced or removed. The
; program folder's executable cannot be opened for writing while it runs: that is the test that it ended.
; A running copy is closed only once the user agrees (its runs stop until it starts again); a silent
; installation or removal closes it as before. Whoever says no, or gives up on a copy that would not
; close, is told that nothing changed before the window goes; the running copy goes on as it was.
!macro StopRunning un
!if "${un}" == "un."
    !define /redef STOP_QUESTION "O ${PRODUCT} está em execução. Fechá-lo agora para continuar a remoção?"
    !define /redef STOP_DECLINED "A remoção foi cancelada e nada foi removido. O ${PRODUCT} continua instalado e em execução."
!else
    !define /redef STOP_QUESTION "O ${PRODUCT} está em execução. Fechá-lo agora para continuar a instalação?"
    !define /redef STOP_DECLINED "A instalação foi cancelada e nada foi instalado. O ${PRODUCT} continua em execução."
!endif
Function ${un}StopRunning
    ${If} ${FileExists} "$INSTDIR\QuivelPR.exe"
        ClearErrors
        FileOpen $2 "$INSTDIR\QuivelPR.exe" a
        ${If} ${Errors}
            MessageBox MB_YESNO|MB_ICONQUESTION "${STOP_QUESTION}$\r$\n$\r$\nEnquanto estiver fechado, os áudios do dia não são baixados; ele volta a baixá-los quando for aberto de novo." /SD IDYES IDYES retry
            Goto declined
        ${EndIf}
        FileClose $2
    ${EndIf}
    retry:
    nsExec::Exec 'taskkill /F /IM QuivelPR.exe'
    Pop $0
    nsExec::Exec 'taskkill /F /IM quivel-sync.exe'
    Pop $0
    StrCpy $1 0
    ${Do}
        ${IfNot} ${FileExists} "$INSTDIR\QuivelPR.exe"
            Return
        ${EndIf}
        ClearErrors
        FileOpen $2 "$INSTDIR\QuivelPR.exe" a
        ${IfNot} ${Errors}
            FileClose $2
            Return
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 >= 10
            ${ExitDo}
        ${EndIf}
        Sleep 500
    ${Loop}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "O ${PRODUCT} está em execução e não pôde ser fechado.$\r$\n$\r$\nFeche-o pelo ícone na área de notificação (menu Fechar) e clique em Repetir." /SD IDCANCEL IDRETRY retry
    declined:
    MessageBox MB_OK|MB_ICONINFORMATION "${STOP_DECLINED}" /SD IDOK
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro StopRunning ""
!insertmacro StopRunning "un."

Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    Call StopRunning
    SetOverwrite on
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\QuivelPR.exe" "" "$INSTDIR\QuivelPR.exe" 0 \
        SW_SHOWNORMAL "" "Mantém a pasta da rádio abastecida com os áudios diários"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\QuivelPR.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; A shortcut in the user's Startup folder: the daily schedule runs after every log-on.
Section "Iniciar com o Windows" SecStartup
    CreateShortCut "$SMSTARTUP\${PRODUCT}.lnk" "$INSTDIR\QuivelPR.exe" "" "$INSTDIR\QuivelPR.exe" 0 \
        SW_SHOWNORMAL "" "${PRODUCT}"
SectionEnd

; Unticked on this installation: an earlier installation's Startup shortcut goes too.
Function .onInstSuccess
    ${IfNot} ${SectionIsSelected} ${SecStartup}
        Delete "$SMSTARTUP\${PRODUCT}.lnk"
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Call un.StopRunning
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SMSTARTUP\${PRODUCT}.lnk"
    !include "${UNFILES}"
    ; The profile (sign-in, folder, stamp) and the journal of runs beside it: kept unless the user asks
    ; otherwise; a silent uninstall keeps them.
    ${If} ${FileExists} "$INSTDIR\cfg.ini"
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Remover também as configurações do ${PRODUCT} (cfg.ini: conta, pasta de destino e horário) e o histórico das sincronizações?$\r$\n$\r$\nEscolha Não para mantê-los para uma nova instalação." /SD IDNO IDNO keep
        Delete "$INSTDIR\cfg.ini"
        Delete "$INSTDIR\journal.jsonl"
        Delete "$INSTDIR\journal.1.jsonl"
        Delete "$INSTDIR\journal.jsonl.lock"
        keep:
    ${EndIf}
    ; What the stopped schedule last said of itself: state of this installation, not the user's data.
    Delete "$INSTDIR\schedule.json"
    Delete "$INSTDIR\Uninstall.exe"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Only when empty: nothing the user put there goes.
    RMDir "$INSTDIR"
SectionEnd
