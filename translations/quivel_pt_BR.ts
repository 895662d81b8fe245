<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Cli</name>
    <message>
        <source>list: unexpected argument &quot;%1&quot;</source>
        <translation>list: argumento inesperado &quot;%1&quot;</translation>
    </message>
    <message>
        <source>No saved profile in %1: sign in first with the login command.</source>
        <translation>Nenhum perfil salvo em %1: entre primeiro com o comando login.</translation>
    </message>
    <message>
        <source>login: unexpected or incomplete argument &quot;%1&quot;</source>
        <translation>login: argumento inesperado ou incompleto &quot;%1&quot;</translation>
    </message>
    <message>
        <source>login: --password and --password-stdin exclude each other</source>
        <translation>login: --password e --password-stdin não podem ser usados juntos</translation>
    </message>
    <message>
        <source>sync: unexpected argument &quot;%1&quot;</source>
        <translation>sync: argumento inesperado &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The one listed file was not saved.</source>
        <translation>O único arquivo da lista não foi salvo.</translation>
    </message>
    <message numerus="yes">
        <source>%n of %1 files were not saved.</source>
        <translation>
            <numerusform>%n de %1 arquivos não foi salvo.</numerusform>
            <numerusform>%n de %1 arquivos não foram salvos.</numerusform>
        </translation>
    </message>
    <message>
        <source>watch: unexpected argument &quot;%1&quot;</source>
        <translation>watch: argumento inesperado &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--retry-delays-ms needs a list of milliseconds</source>
        <translation>--retry-delays-ms precisa de uma lista de milissegundos</translation>
    </message>
    <message>
        <source>--retry-delays-ms: &quot;%1&quot; is not a number of milliseconds</source>
        <translation>--retry-delays-ms: &quot;%1&quot; não é um número de milissegundos</translation>
    </message>
    <message>
        <source>The cfg.ini to use (default: beside the program when its folder is writable, else in the user&apos;s configuration folder).</source>
        <translation>O cfg.ini a usar (padrão: ao lado do programa quando a pasta dele aceita gravação; senão, na pasta de configurações do usuário).</translation>
    </message>
    <message>
        <source>The service&apos;s address, http:// or https:// (default: %1).</source>
        <translation>O endereço do serviço, http:// ou https:// (padrão: %1).</translation>
    </message>
    <message>
        <source>Also trust the PEM certificate authorities in FILE (https://).</source>
        <translation>Confiar também nas autoridades certificadoras PEM de FILE (https://).</translation>
    </message>
    <message>
        <source>Shows this text.</source>
        <translation>Mostra este texto.</translation>
    </message>
    <message>
        <source>Shows the program&apos;s version.</source>
        <translation>Mostra a versão do programa.</translation>
    </message>
    <message>
        <source>Keeps the station&apos;s folder supplied with the service&apos;s audio files, without a window.</source>
        <translation>Mantém a pasta da rádio abastecida com os áudios do serviço, sem janela.</translation>
    </message>
    <message>
        <source>command [arguments]</source>
        <translation>comando [argumentos]</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Comandos:</translation>
    </message>
    <message>
        <source>&quot;%1&quot; holds no PEM certificate.</source>
        <translation>&quot;%1&quot; não contém nenhum certificado PEM.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an http:// or https:// address.</source>
        <translation>&quot;%1&quot; não é um endereço http:// ou https://.</translation>
    </message>
    <message>
        <source>No command given.</source>
        <translation>Nenhum comando informado.</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;.</source>
        <translation>Comando desconhecido &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>%1 needs a positive number of milliseconds</source>
        <translation>%1 precisa de um número positivo de milissegundos</translation>
    </message>
    <message>
        <source>stopping after the synchronisation in progress</source>
        <translation>encerrando após a sincronização em andamento</translation>
    </message>
    <message>
        <source>synchronisation started</source>
        <translation>sincronização iniciada</translation>
    </message>
    <message>
        <source>failure: %1</source>
        <translation>falha: %1</translation>
    </message>
    <message>
        <source>saved %1</source>
        <translation>salvo %1</translation>
    </message>
    <message>
        <source>failed %1: %2</source>
        <translation>falhou %1: %2</translation>
    </message>
    <message>
        <source>--since: &quot;%1&quot; is not a date (YYYY-MM-DD)</source>
        <translation>--since: &quot;%1&quot; não é uma data (AAAA-MM-DD)</translation>
    </message>
    <message>
        <source>--since needs a date (YYYY-MM-DD)</source>
        <translation>--since precisa de uma data (AAAA-MM-DD)</translation>
    </message>
    <message>
        <source>log: unexpected argument &quot;%1&quot;</source>
        <translation>log: argumento inesperado &quot;%1&quot;</translation>
    </message>
    <message>
        <source>status: unexpected argument &quot;%1&quot;</source>
        <translation>status: argumento inesperado &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The folder %1 cannot be written to.</source>
        <translation>A pasta %1 não aceita gravação.</translation>
    </message>
    <message>
        <source>config: &quot;%1&quot; is not a time of day (HH:MM)</source>
        <translation>config: &quot;%1&quot; não é um horário (HH:MM)</translation>
    </message>
    <message>
        <source>config: unexpected or incomplete argument &quot;%1&quot;</source>
        <translation>config: argumento inesperado ou incompleto &quot;%1&quot;</translation>
    </message>
    <message>
        <source>none (a start synchronises at once)</source>
        <translation>nenhum (ao iniciar, sincroniza logo)</translation>
    </message>
    <message>
        <source>Password for %1: </source>
        <translation>Senha de %1: </translation>
    </message>
    <message>
        <source>login: give --password or --password-stdin, or run it on a terminal</source>
        <translation>login: informe --password ou --password-stdin, ou execute-o em um terminal</translation>
    </message>
    <message>
        <source>Signs in and saves the profile; without --email, signs in again with the saved one. Without --password or --password-stdin the password is asked for on the terminal. A refused sign-in saves nothing.</source>
        <translation>Entra e salva o perfil; sem --email, entra de novo com o perfil salvo. Sem --password nem --password-stdin, a senha é pedida no terminal. Um acesso recusado não salva nada.</translation>
    </message>
    <message>
        <source>Prints the names the service lists as new.</source>
        <translation>Mostra os nomes que o serviço lista como novos.</translation>
    </message>
    <message>
        <source>Exit codes:</source>
        <translation>Códigos de saída:</translation>
    </message>
    <message>
        <source>done (sync: every listed file saved)</source>
        <translation>concluído (sync: todos os arquivos listados salvos)</translation>
    </message>
    <message>
        <source>failed: no profile, no connection, an error answer, a folder that is missing or cannot be written</source>
        <translation>falha: sem perfil, sem conexão, resposta de erro, pasta inexistente ou sem permissão de gravação</translation>
    </message>
    <message>
        <source>wrong command line</source>
        <translation>linha de comando incorreta</translation>
    </message>
    <message>
        <source>the service refused the account</source>
        <translation>o serviço recusou a conta</translation>
    </message>
    <message>
        <source>sync: some listed files were not saved</source>
        <translation>sync: alguns arquivos listados não foram salvos</translation>
    </message>
    <message>
        <source>next check at %1</source>
        <translation>próxima verificação às %1</translation>
    </message>
    <message>
        <source>none (the first check synchronises)</source>
        <translation>nenhum (a primeira verificação sincroniza)</translation>
    </message>
    <message>
        <source>watching %1; daily time: %2</source>
        <translation>vigiando %1; horário diário: %2</translation>
    </message>
    <message>
        <source>%1 published as DORVENTILA.MP3</source>
        <translation>%1 publicado como DORVENTILA.MP3</translation>
    </message>
    <message>
        <source>The recorded runs, oldest first, one a line; --since YYYY-MM-DD from that day on; --json, one JSON object a line.</source>
        <translation>As sincronizações registradas, da mais antiga à mais recente, uma por linha; --since AAAA-MM-DD a partir desse dia; --json, um objeto JSON por linha.</translation>
    </message>
    <message>
        <source>login, config, list, sync, watch, status or log.</source>
        <translation>login, config, list, sync, watch, status ou log.</translation>
    </message>
    <message>
        <source>e-mail: %1
</source>
        <translation>e-mail: %1
</translation>
    </message>
    <message>
        <source>folder: %1
</source>
        <translation>pasta: %1
</translation>
    </message>
    <message>
        <source>time: %1
</source>
        <translation>hora: %1
</translation>
    </message>
    <message>
        <source>last synchronisation: %1
</source>
        <translation>última sincronização: %1
</translation>
    </message>
    <message>
        <source>no files</source>
        <translation>nenhum arquivo</translation>
    </message>
    <message>
        <source>on air: %1</source>
        <translation>no ar: %1</translation>
    </message>
    <message>
        <source>, %1 saved</source>
        <translation>, %1 salvo(s)</translation>
    </message>
    <message>
        <source>, %1 not saved</source>
        <translation>, %1 não salvo(s)</translation>
    </message>
    <message>
        <source>Account: %1</source>
        <translation>Conta: %1</translation>
    </message>
    <message>
        <source>Folder: %1</source>
        <translation>Pasta: %1</translation>
    </message>
    <message>
        <source>Daily time: %1</source>
        <translation>Horário diário: %1</translation>
    </message>
    <message>
        <source>Last synchronisation: %1</source>
        <translation>Última sincronização: %1</translation>
    </message>
    <message>
        <source>Failure: %1</source>
        <translation>Falha: %1</translation>
    </message>
    <message>
        <source>Last synchronisation: none recorded</source>
        <translation>Última sincronização: nenhuma registrada</translation>
    </message>
    <message>
        <source>Next synchronisation: %1</source>
        <translation>Próxima sincronização: %1</translation>
    </message>
    <message>
        <source>%1 Waiting for the network: trying again at %2, for the last time at %3.</source>
        <translation>%1 Aguardando a rede: nova tentativa às %2, a última às %3.</translation>
    </message>
    <message>
        <source>--network-wait needs a number of seconds (0: do not wait)</source>
        <translation>--network-wait precisa de um número de segundos (0: não esperar)</translation>
    </message>
    <message>
        <source>One run: downloads the new files and publishes the newest as DORVENTILA.MP3. While the service cannot be reached, the sign-in waits for the network and tries again for up to --network-wait seconds (default 120; 0: fails at once), saying so on stderr.</source>
        <translation>Uma sincronização: baixa os arquivos novos e publica o mais novo como DORVENTILA.MP3. Enquanto o serviço não responde, o acesso aguarda a rede e tenta de novo por até --network-wait segundos (padrão 120; 0: falha na hora), e avisa na saída de erros.</translation>
    </message>
    <message>
        <source>Runs the daily schedule until stopped (SIGINT, SIGTERM), one line per event. At the start it waits for the network as sync does.</source>
        <translation>Segue a rotina diária até ser encerrado (SIGINT, SIGTERM), uma linha por evento. No início aguarda a rede como o sync.</translation>
    </message>
    <message>
        <source>UNKNOWN - %1 cannot be read by this user, and no synchronisation is recorded
</source>
        <translation>UNKNOWN - %1 não pode ser lido por este usuário, e nenhuma sincronização foi registrada
</translation>
    </message>
    <message>
        <source>(cfg.ini not readable by this user)</source>
        <translation>(cfg.ini não pode ser lido por este usuário)</translation>
    </message>
    <message>
        <source>The profile&apos;s folder %1 belongs to %2: run quivel-sync as that user (sudo -u %2 quivel-sync ...), not as root.</source>
        <translation>A pasta do perfil %1 pertence a %2: execute o quivel-sync como esse usuário (sudo -u %2 quivel-sync ...), não como root.</translation>
    </message>
    <message>
        <source>login: no password was read from standard input</source>
        <translation>login: nenhuma senha foi lida da entrada padrão</translation>
    </message>
    <message numerus="yes">
        <source>purged before: the audio of %1 (files removed: %n)</source>
        <translation>
            <numerusform>limpeza antes: o áudio de %1 (arquivos removidos: %n)</numerusform>
            <numerusform>limpeza antes: o áudio de %1 (arquivos removidos: %n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>purged the audio of %1 (files removed: %n)</source>
        <translation>
            <numerusform>limpeza do áudio de %1 (arquivos removidos: %n)</numerusform>
            <numerusform>limpeza do áudio de %1 (arquivos removidos: %n)</numerusform>
        </translation>
    </message>
    <message>
        <source>refused %1: %2</source>
        <translation>recusado %1: %2</translation>
    </message>
    <message>
        <source>%1 needs a positive number of seconds</source>
        <translation>%1 precisa de um número positivo de segundos</translation>
    </message>
    <message>
        <source>The state in the form monitoring tools read (Nagios/Icinga plugins): a first line &quot;OK - ...&quot;, &quot;WARNING - ...&quot;, &quot;CRITICAL - ...&quot; or &quot;UNKNOWN - ...&quot;, then the account, the folder, the daily time, the last run, the file on air and the next run. Exit code 0 (ok), 1 (warning), 2 (critical) or 3 (unknown). With --json, one JSON object. -w and -c: at least a warning, or critical, when no run has saved every listed file for that many seconds.</source>
        <translation>O estado na forma que as ferramentas de monitoramento leem (plugins do Nagios/Icinga): uma primeira linha &quot;OK - ...&quot;, &quot;WARNING - ...&quot;, &quot;CRITICAL - ...&quot; ou &quot;UNKNOWN - ...&quot;, depois a conta, a pasta, o horário diário, a última sincronização, o arquivo no ar e a próxima sincronização. Código de saída 0 (ok), 1 (aviso), 2 (crítico) ou 3 (desconhecido). Com --json, um objeto JSON. -w e -c: no mínimo um aviso, ou crítico, quando nenhuma sincronização salvou todos os arquivos listados por esse número de segundos.</translation>
    </message>
    <message>
        <source>Schedule: %1 (process %2) running, last looked at %3</source>
        <translation>Agenda: %1 (processo %2) em execução, última verificação às %3</translation>
    </message>
    <message>
        <source>Schedule: %1 (process %2) running, last looked at %3; it cannot write to the folder</source>
        <translation>Agenda: %1 (processo %2) em execução, última verificação às %3; não consegue gravar na pasta</translation>
    </message>
    <message>
        <source>Schedule: not running; %1 ended at %2</source>
        <translation>Agenda: parada; %1 foi encerrado em %2</translation>
    </message>
    <message>
        <source>Schedule: not running; %1 last looked at %2 and has not since</source>
        <translation>Agenda: parada; %1 verificou pela última vez em %2 e não verificou mais</translation>
    </message>
    <message>
        <source>Next try: %1 (every check fetches until audio of today is on air)</source>
        <translation>Próxima tentativa: %1 (cada verificação busca até haver áudio de hoje no ar)</translation>
    </message>
    <message>
        <source>Next try: %1 (the files that failed, again)</source>
        <translation>Próxima tentativa: %1 (os arquivos que falharam, de novo)</translation>
    </message>
    <message numerus="yes">
        <source>%n times, the last ending at %1</source>
        <translation>
            <numerusform>%n vez, a última terminando em %1</numerusform>
            <numerusform>%n vezes, a última terminando em %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n times, the last ending at %1</source>
        <translation>
            <numerusform>, %n vez, a última terminando em %1</numerusform>
            <numerusform>, %n vezes, a última terminando em %1</numerusform>
        </translation>
    </message>
    <message>
        <source>config: --keep-yesterday takes on or off, not &quot;%1&quot;</source>
        <translation>config: --keep-yesterday aceita on ou off, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>keep yesterday: %1
</source>
        <translation>manter ontem: %1
</translation>
    </message>
    <message>
        <source>on (yesterday&apos;s audio stays on air until today&apos;s first file)</source>
        <translation>on (o áudio de ontem fica no ar até chegar o primeiro arquivo de hoje)</translation>
    </message>
    <message>
        <source>off (the day change clears the folder)</source>
        <translation>off (a virada do dia limpa a pasta)</translation>
    </message>
    <message numerus="yes">
        <source>synchronisation ended: %n saved</source>
        <translation>
            <numerusform>sincronização encerrada: %n salvo</numerusform>
            <numerusform>sincronização encerrada: %n salvos</numerusform>
        </translation>
    </message>
    <message>
        <source>, not saved: %1</source>
        <translation>, não salvos: %1</translation>
    </message>
    <message>
        <source>not known</source>
        <translation>desconhecido</translation>
    </message>
    <message>
        <source>Not saved: %1 (%2)</source>
        <translation>Não salvo: %1 (%2)</translation>
    </message>
    <message>
        <source>config: --proxy takes system, none or HOST:PORT, not &quot;%1&quot;</source>
        <translation>config: --proxy aceita system, none ou HOST:PORTA, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>o do sistema</translation>
    </message>
    <message>
        <source>none (straight to the service)</source>
        <translation>nenhum (direto ao serviço)</translation>
    </message>
    <message>
        <source>&quot;%1&quot;, which is not valid</source>
        <translation>&quot;%1&quot;, que não é válido</translation>
    </message>
    <message>
        <source>proxy: %1
</source>
        <translation>proxy: %1
</translation>
    </message>
    <message>
        <source>proxy user: %1
</source>
        <translation>usuário do proxy: %1
</translation>
    </message>
    <message>
        <source>config: --limit takes a speed in kbit/s from 1 to %1, or 0 or none for no limit, not &quot;%2&quot;</source>
        <translation>config: --limit aceita uma velocidade em kbit/s de 1 a %1, ou 0 ou none para nenhum limite, não &quot;%2&quot;</translation>
    </message>
    <message>
        <source>download limit: none (downloads take what the line gives)
</source>
        <translation>limite dos downloads: nenhum (os downloads usam o que a linha der)
</translation>
    </message>
    <message>
        <source>download limit: %1 kbit/s
</source>
        <translation>limite dos downloads: %1 kbit/s
</translation>
    </message>
    <message>
        <source>Sets the destination folder (it must exist and take files), the daily time (a start at or after it synchronises at once) and whether yesterday&apos;s DORVENTILA.MP3 stays on air until today&apos;s first file is published (on) or the day change clears the folder&apos;s audio (off, the default), as the settings window does; the proxy the service is reached through (system: the system&apos;s, the default; none; or HOST:PORT) and the user name and password (one line of standard input) a proxy asks for; the most the downloads may take of the line, in kbit/s (none or 0: no limit, the default), from the next run on; without options, prints the settings.</source>
        <translation>Define a pasta de destino (deve existir e aceitar arquivos), o horário diário (ao iniciar nesse horário ou depois, sincroniza logo) e se o DORVENTILA.MP3 de ontem fica no ar até o primeiro arquivo de hoje ser publicado (on) ou se a virada do dia limpa os áudios da pasta (off, o padrão), como a janela de configurações; o proxy pelo qual o serviço é alcançado (system: o do sistema, o padrão; none; ou HOST:PORTA) e o usuário e a senha (uma linha da entrada padrão) que um proxy pede; o máximo que os downloads podem usar da linha, em kbit/s (none ou 0: sem limite, o padrão), a partir da próxima sincronização; sem opções, mostra as configurações.</translation>
    </message>
    <message>
        <source>%1 waits for DORVENTILA.MP3 to be released</source>
        <translation>%1 aguarda a liberação do DORVENTILA.MP3</translation>
    </message>
</context>
<context>
    <name>Failure</name>
    <message>
        <source>An unexpected failure occurred.</source>
        <translation>Ocorreu uma falha inesperada.</translation>
    </message>
</context>
<context>
    <name>FileNames</name>
    <message>
        <source>the name is empty</source>
        <translation>o nome está vazio</translation>
    </message>
    <message>
        <source>the name is a folder step</source>
        <translation>o nome é um passo de pasta (. ou ..)</translation>
    </message>
    <message>
        <source>the name is not valid text</source>
        <translation>o nome não é um texto válido</translation>
    </message>
    <message>
        <source>the name holds a path separator</source>
        <translation>o nome contém um separador de pastas</translation>
    </message>
    <message>
        <source>the name holds a control character</source>
        <translation>o nome contém um caractere de controle</translation>
    </message>
    <message>
        <source>the name holds a character that Windows forbids in file names</source>
        <translation>o nome contém um caractere que o Windows não aceita em nomes de arquivo</translation>
    </message>
    <message>
        <source>the name ends with a dot or a blank</source>
        <translation>o nome termina com ponto ou espaço</translation>
    </message>
    <message>
        <source>the name is reserved for a device on Windows</source>
        <translation>o nome é reservado a um dispositivo no Windows</translation>
    </message>
    <message>
        <source>the name is that of the published file</source>
        <translation>o nome é o do arquivo publicado</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>o nome é longo demais</translation>
    </message>
    <message>
        <source>the name begins with a dot (a hidden file)</source>
        <translation>o nome começa com um ponto (um arquivo oculto)</translation>
    </message>
    <message>
        <source>the name does not end in .mp3</source>
        <translation>o nome não termina em .mp3</translation>
    </message>
</context>
<context>
    <name>Http</name>
    <message>
        <source>the connection closed before the answer&apos;s head was complete</source>
        <translation>a conexão foi fechada antes do fim do cabeçalho da resposta</translation>
    </message>
    <message>
        <source>the connection closed before the answer was complete</source>
        <translation>a conexão foi fechada antes do fim da resposta</translation>
    </message>
    <message>
        <source>a line of the answer is longer than %1 bytes</source>
        <translation>uma linha da resposta tem mais de %1 bytes</translation>
    </message>
    <message>
        <source>the answer&apos;s head is longer than %1 bytes</source>
        <translation>o cabeçalho da resposta tem mais de %1 bytes</translation>
    </message>
    <message>
        <source>the answer does not start with an HTTP status line</source>
        <translation>a resposta não começa com uma linha de status HTTP</translation>
    </message>
    <message>
        <source>the answer has a malformed header line</source>
        <translation>a resposta tem uma linha de cabeçalho malformada</translation>
    </message>
    <message>
        <source>the server switched to another protocol</source>
        <translation>o servidor mudou para outro protocolo</translation>
    </message>
    <message>
        <source>the answer announces an invalid length</source>
        <translation>a resposta anuncia um tamanho inválido</translation>
    </message>
    <message>
        <source>the answer has a malformed chunk size</source>
        <translation>a resposta tem um tamanho de bloco malformado</translation>
    </message>
    <message>
        <source>a chunk of the answer is longer than it announced</source>
        <translation>um bloco da resposta é maior do que o anunciado</translation>
    </message>
    <message>
        <source>its certificate was refused: %1</source>
        <translation>o certificado dele foi recusado: %1</translation>
    </message>
    <message>
        <source>Cannot request %1: only http:// and https:// addresses are supported.</source>
        <translation>Não é possível pedir %1: só endereços http:// e https:// são aceitos. Verifique o endereço do servidor.</translation>
    </message>
    <message>
        <source>The request to the server %1 was not sent: the application is closing.</source>
        <translation>O pedido ao servidor %1 não foi enviado: o QUIVEL PR está sendo fechado.</translation>
    </message>
    <message>
        <source>The server %1 sent an answer that is not valid HTTP (%2): %3.</source>
        <translation>O servidor %1 enviou uma resposta que não é HTTP válido (%2): %3.</translation>
    </message>
    <message>
        <source>The server %1 closed the connection without answering (%2).</source>
        <translation>O servidor %1 fechou a conexão sem responder (%2).</translation>
    </message>
    <message>
        <source>The server %1 closed the connection after %2 of %3 bytes (%4).</source>
        <translation>O servidor %1 fechou a conexão depois de %2 de %3 bytes (%4).</translation>
    </message>
    <message>
        <source>The server %1 closed the connection after %2 bytes, before the answer was complete (%3).</source>
        <translation>O servidor %1 fechou a conexão depois de %2 bytes, antes do fim da resposta (%3).</translation>
    </message>
    <message>
        <source>Could not connect securely to the server %1: %2.</source>
        <translation>Sem conexão segura com o servidor %1: %2.</translation>
    </message>
    <message>
        <source>Could not connect to the server %1: %2.</source>
        <translation>Sem conexão com o servidor %1: %2.</translation>
    </message>
    <message>
        <source>The connection to the server %1 failed (%2): %3.</source>
        <translation>A conexão com o servidor %1 caiu (%2): %3.</translation>
    </message>
    <message>
        <source>The request to the server %1 was cancelled: the application is closing.</source>
        <translation>O pedido ao servidor %1 foi cancelado: o QUIVEL PR está sendo fechado.</translation>
    </message>
    <message>
        <source>The server %1 sent nothing for %2 s (%3).</source>
        <translation>O servidor %1 não enviou nada por %2 s (%3).</translation>
    </message>
    <message>
        <source>The answer of the server %1 is larger than %2 bytes (%3).</source>
        <translation>A resposta do servidor %1 tem mais de %2 bytes (%3).</translation>
    </message>
    <message>
        <source>Could not write the answer of the server %1 (%2): %3</source>
        <translation>Não foi possível gravar a resposta do servidor %1 (%2): %3</translation>
    </message>
    <message>
        <source>Could not connect to the server %1: host not found. Check this computer&apos;s internet connection and the server&apos;s address.</source>
        <translation>Sem conexão com o servidor %1: o endereço não foi encontrado. Verifique a internet desta máquina e o endereço do servidor.</translation>
    </message>
    <message>
        <source>The connection to the server %1 timed out. Check this computer&apos;s internet connection.</source>
        <translation>A conexão com o servidor %1 esgotou o tempo de espera. Verifique a internet desta máquina.</translation>
    </message>
    <message>
        <source>Could not connect to the server %1 within %2 s. Check this computer&apos;s internet connection.</source>
        <translation>Sem conexão com o servidor %1 em %2 s. Verifique a internet desta máquina.</translation>
    </message>
    <message>
        <source>Could not connect to the server %1: it refused the connection. The network reached it, but the service is not running at that address: check the server&apos;s address, or wait for the service.</source>
        <translation>Sem conexão com o servidor %1: ele recusou a conexão. A rede chegou até ele, mas o serviço não está no ar nesse endereço: confira o endereço do servidor ou aguarde o serviço.</translation>
    </message>
    <message>
        <source>The proxy %1 did not open the way to the server %2: %3.</source>
        <translation>O proxy %1 não abriu o caminho até o servidor %2: %3.</translation>
    </message>
    <message>
        <source>The proxy setting &quot;%1&quot; is not valid: it must be &quot;sistema&quot;, &quot;nenhum&quot; or host:port.</source>
        <translation>A configuração de proxy &quot;%1&quot; não é válida: deve ser &quot;sistema&quot;, &quot;nenhum&quot; ou host:porta.</translation>
    </message>
    <message>
        <source>The proxy %1 refused the connection: it asks for a user name and password (HTTP 407). Set them as ProxyUsuario and ProxySenha in cfg.ini.</source>
        <translation>O proxy %1 recusou a conexão: ele pede usuário e senha (HTTP 407). Informe-os como ProxyUsuario e ProxySenha no cfg.ini.</translation>
    </message>
    <message>
        <source>The proxy %1 refused the connection: it did not accept the user name %2 and its password (HTTP 407). Check ProxyUsuario and ProxySenha in cfg.ini.</source>
        <translation>O proxy %1 recusou a conexão: ele não aceitou o usuário %2 e sua senha (HTTP 407). Confira ProxyUsuario e ProxySenha no cfg.ini.</translation>
    </message>
    <message>
        <source>Could not reach the proxy %1 on the way to the server %2: it refused the connection. Check the proxy (Proxy in cfg.ini, or the system&apos;s settings) and whether it is running.</source>
        <translation>Não foi possível alcançar o proxy %1 no caminho até o servidor %2: ele recusou a conexão. Confira o proxy (Proxy no cfg.ini, ou as configurações do sistema) e se ele está funcionando.</translation>
    </message>
    <message>
        <source>Could not reach the proxy %1 on the way to the server %2: host not found. Check the proxy (Proxy in cfg.ini, or the system&apos;s settings).</source>
        <translation>Não foi possível alcançar o proxy %1 no caminho até o servidor %2: host não encontrado. Confira o proxy (Proxy no cfg.ini, ou as configurações do sistema).</translation>
    </message>
    <message>
        <source>Type the proxy&apos;s address and port as host:port, for example 10.0.0.1:3128.</source>
        <translation>Digite o endereço e a porta do proxy como endereço:porta, por exemplo 10.0.0.1:3128.</translation>
    </message>
    <message>
        <source>The proxy&apos;s address &quot;%1&quot; holds a blank: type it as host:port, without blanks.</source>
        <translation>O endereço do proxy &quot;%1&quot; tem um espaço: digite-o como endereço:porta, sem espaços.</translation>
    </message>
    <message>
        <source>The proxy&apos;s address &quot;%1&quot; has no port: type it as host:port, for example 10.0.0.1:3128.</source>
        <translation>O endereço do proxy &quot;%1&quot; não tem porta: digite-o como endereço:porta, por exemplo 10.0.0.1:3128.</translation>
    </message>
    <message>
        <source>The port of the proxy&apos;s address &quot;%1&quot; must be a number from 1 to 65535.</source>
        <translation>A porta do endereço do proxy &quot;%1&quot; deve ser um número de 1 a 65535.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a proxy&apos;s address: type it as host:port, for example 10.0.0.1:3128.</source>
        <translation>&quot;%1&quot; não é um endereço de proxy: digite-o como endereço:porta, por exemplo 10.0.0.1:3128.</translation>
    </message>
</context>
<context>
    <name>Instance</name>
    <message>
        <source>Unable to read or create %1: %2</source>
        <translation>Não foi possível ler nem criar %1: %2</translation>
    </message>
    <message>
        <source>There is no folder that only this user may write (on Linux: XDG_RUNTIME_DIR), so QUIVEL PR cannot tell whether it is already open for this profile.</source>
        <translation>Não há uma pasta em que só este usuário possa gravar (no Linux: XDG_RUNTIME_DIR); por isso o QUIVEL PR não consegue saber se já está aberto para este perfil.</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>daily time</source>
        <translation>horário diário</translation>
    </message>
    <message>
        <source>check</source>
        <translation>verificação</translation>
    </message>
    <message>
        <source>retry</source>
        <translation>nova tentativa</translation>
    </message>
    <message>
        <source>with failures</source>
        <translation>com falhas</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>falhou</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>salvo</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>recusado</translation>
    </message>
    <message>
        <source>%1 cannot be replaced: %2</source>
        <translation>%1 não pode ser substituído: %2</translation>
    </message>
    <message>
        <source>%1 cannot be renamed to %2: %3</source>
        <translation>%1 não pode ser renomeado para %2: %3</translation>
    </message>
    <message>
        <source>start-up</source>
        <translation>início</translation>
    </message>
    <message>
        <source>the service does not have this file (%1)</source>
        <translation>o serviço não tem este arquivo (%1)</translation>
    </message>
    <message>
        <source>the service refused access to this file (%1)</source>
        <translation>o serviço negou o acesso a este arquivo (%1)</translation>
    </message>
    <message>
        <source>the service was busy; tried again later (%1)</source>
        <translation>o serviço estava ocupado; tentado de novo mais tarde (%1)</translation>
    </message>
    <message>
        <source>error in the service (%1)</source>
        <translation>erro no serviço (%1)</translation>
    </message>
    <message>
        <source>the service answered %1</source>
        <translation>o serviço respondeu %1</translation>
    </message>
    <message>
        <source>waits for DORVENTILA.MP3 to be released to go on air</source>
        <translation>aguarda a liberação do DORVENTILA.MP3 para ir ao ar</translation>
    </message>
    <message>
        <source>on air since %1, once DORVENTILA.MP3 was released</source>
        <translation>no ar desde %1, quando o DORVENTILA.MP3 foi liberado</translation>
    </message>
</context>
<context>
    <name>Lock</name>
    <message>
        <source>process %1</source>
        <translation>processo %1</translation>
    </message>
    <message>
        <source>process %1 (%2)</source>
        <translation>processo %1 (%2)</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Access is not allowed for this user. Try again.</source>
        <translation>Acesso não permitido a este usuário. Tente novamente.</translation>
    </message>
    <message>
        <source>The folder is not set or no longer exists.</source>
        <translation>A Pasta não configurada ou não existe mais.</translation>
    </message>
    <message>
        <source>The folder for saving files was not found.</source>
        <translation>A Pasta para salvar arquivos não foi encontrada.</translation>
    </message>
    <message>
        <source>No audio of today on air</source>
        <translation>Sem áudio de hoje no ar</translation>
    </message>
    <message>
        <source>On air: DORVENTILA.MP3 = %1 since %2</source>
        <translation>No ar: DORVENTILA.MP3 = %1, desde %2</translation>
    </message>
    <message>
        <source>a file no longer in the folder</source>
        <translation>arquivo que não está mais na pasta</translation>
    </message>
    <message>
        <source>On air: nothing (DORVENTILA.MP3 does not exist)</source>
        <translation>No ar: nada (DORVENTILA.MP3 não existe)</translation>
    </message>
    <message>
        <source>New audio saved, waiting for DORVENTILA.MP3 to be released: %1</source>
        <translation>Áudio novo salvo, aguardando a liberação do DORVENTILA.MP3: %1</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>it is not a JSON array</source>
        <translation>ela não é uma lista JSON</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be read: %1.</source>
        <translation>A resposta do servidor não pôde ser lida: %1.</translation>
    </message>
    <message>
        <source>it is not JSON</source>
        <translation>ela não é JSON</translation>
    </message>
    <message>
        <source>it is an empty array</source>
        <translation>ela é uma lista vazia</translation>
    </message>
    <message>
        <source>its first element is not an object</source>
        <translation>o primeiro elemento dela não é um objeto</translation>
    </message>
    <message>
        <source>The e-mail %1 cannot be saved in cfg.ini: it holds characters outside Windows-1252 (%2).</source>
        <translation>O e-mail %1 não pode ser salvo no cfg.ini: contém caracteres fora do Windows-1252 (%2).</translation>
    </message>
    <message>
        <source>The time of the last synchronisation %1 cannot be saved in cfg.ini: it holds characters outside Windows-1252 (%2).</source>
        <translation>A hora da última sincronização %1 não pode ser salva no cfg.ini: contém caracteres fora do Windows-1252 (%2).</translation>
    </message>
    <message>
        <source>The daily time %1 cannot be saved in cfg.ini: it holds characters outside Windows-1252 (%2).</source>
        <translation>O horário diário %1 não pode ser salvo no cfg.ini: contém caracteres fora do Windows-1252 (%2).</translation>
    </message>
    <message>
        <source>The folder %1 cannot be saved in cfg.ini: it holds characters outside Windows-1252 (%2).</source>
        <translation>A pasta %1 não pode ser salva no cfg.ini: contém caracteres fora do Windows-1252 (%2).</translation>
    </message>
    <message>
        <source>The password cannot be saved in cfg.ini: it holds characters outside Windows-1252.</source>
        <translation>A senha não pode ser salva no cfg.ini: contém caracteres fora do Windows-1252.</translation>
    </message>
    <message>
        <source>The password cannot be saved in cfg.ini: scrambled as the file keeps it, it gives a line break or NUL, which would cut its line. Choose another password.</source>
        <translation>A senha não pode ser salva no cfg.ini: embaralhada como o arquivo a guarda, ela gera uma quebra de linha ou um NUL, que cortaria a sua linha. Escolha outra senha.</translation>
    </message>
    <message>
        <source>The proxy %1 cannot be saved in cfg.ini: it holds characters outside Windows-1252 (%2).</source>
        <translation>O proxy %1 não pode ser salvo no cfg.ini: contém caracteres fora do Windows-1252 (%2).</translation>
    </message>
    <message>
        <source>The proxy&apos;s user name %1 cannot be saved in cfg.ini: it holds characters outside Windows-1252 (%2).</source>
        <translation>O usuário do proxy %1 não pode ser salvo no cfg.ini: contém caracteres fora do Windows-1252 (%2).</translation>
    </message>
    <message>
        <source>The proxy&apos;s password cannot be saved in cfg.ini: it holds characters outside Windows-1252.</source>
        <translation>A senha do proxy não pode ser salva no cfg.ini: contém caracteres fora do Windows-1252.</translation>
    </message>
    <message>
        <source>The proxy&apos;s password cannot be saved in cfg.ini: scrambled as the file keeps it, it gives a line break or NUL, which would cut its line.</source>
        <translation>A senha do proxy não pode ser salva no cfg.ini: embaralhada como o arquivo a guarda, ela gera uma quebra de linha ou NUL, que cortaria sua linha.</translation>
    </message>
</context>
<context>
    <name>RunJournal</name>
    <message>
        <source>The run could not be recorded in %1: %2</source>
        <translation>Não foi possível registrar a sincronização em %1: %2</translation>
    </message>
    <message>
        <source>The journal %1 is full and cannot be turned over: %2</source>
        <translation>O registro %1 está cheio e não pode ser renovado: %2</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>&apos;%1&apos; is not a valid time</source>
        <translation>&apos;%1&apos; não é uma hora válida</translation>
    </message>
</context>
<context>
    <name>Splash</name>
    <message>
        <source>Waiting for the network: no connection to the server.
Next attempt at %1.</source>
        <translation>Aguardando a rede: sem conexão com o servidor.
Nova tentativa às %1.</translation>
    </message>
</context>
<context>
    <name>Station</name>
    <message>
        <source>No profile saved</source>
        <translation>Nenhum perfil salvo</translation>
    </message>
    <message>
        <source>No account signed in</source>
        <translation>Nenhuma conta conectada</translation>
    </message>
    <message>
        <source>The folder is not set</source>
        <translation>A Pasta não configurada</translation>
    </message>
    <message>
        <source>The folder no longer exists: %1</source>
        <translation>A Pasta não existe mais: %1</translation>
    </message>
    <message>
        <source>The last synchronisation failed and no audio of today is on air</source>
        <translation>A última sincronização falhou e não há áudio de hoje no ar</translation>
    </message>
    <message>
        <source>Today&apos;s audio on air, but the last synchronisation failed</source>
        <translation>Áudio de hoje no ar, mas a última sincronização falhou</translation>
    </message>
    <message>
        <source>The last synchronisation failed</source>
        <translation>A última sincronização falhou</translation>
    </message>
    <message>
        <source>Today&apos;s audio on air, but the last synchronisation had failed files</source>
        <translation>Áudio de hoje no ar, mas a última sincronização teve arquivos com falha</translation>
    </message>
    <message>
        <source>The last synchronisation had failed files</source>
        <translation>A última sincronização teve arquivos com falha</translation>
    </message>
    <message>
        <source>Today&apos;s audio on air</source>
        <translation>Áudio de hoje no ar</translation>
    </message>
    <message>
        <source>Today&apos;s audio on air: %1</source>
        <translation>Áudio de hoje no ar: %1</translation>
    </message>
    <message>
        <source>Waiting for the daily time (%1)</source>
        <translation>Aguardando o horário diário (%1)</translation>
    </message>
    <message>
        <source>Waiting for the daily time</source>
        <translation>Aguardando o horário diário</translation>
    </message>
    <message>
        <source>The last synchronisation had failed files and no audio of today is on air</source>
        <translation>A última sincronização teve arquivos com falha e não há áudio de hoje no ar</translation>
    </message>
    <message>
        <source>Today&apos;s audio on air, but files of today did not arrive: %1</source>
        <translation>Áudio de hoje no ar, mas arquivos de hoje não chegaram: %1</translation>
    </message>
    <message>
        <source>Files of today did not arrive: %1</source>
        <translation>Arquivos de hoje não chegaram: %1</translation>
    </message>
    <message>
        <source>No synchronisation has saved every file yet</source>
        <translation>Nenhuma sincronização salvou todos os arquivos ainda</translation>
    </message>
    <message>
        <source>No synchronisation has saved every file for %1 h %2 min</source>
        <translation>Nenhuma sincronização salvou todos os arquivos há %1 h %2 min</translation>
    </message>
    <message>
        <source>%1 cannot write to the folder: %2</source>
        <translation>%1 não consegue gravar na pasta: %2</translation>
    </message>
    <message>
        <source>No schedule running since %1 (%2)</source>
        <translation>Nenhuma agenda em execução desde %1 (%2)</translation>
    </message>
</context>
<context>
    <name>SyncRun</name>
    <message>
        <source>the answer is not audio</source>
        <translation>a resposta não é áudio</translation>
    </message>
    <message>
        <source>could not replace %1: %2</source>
        <translation>não foi possível substituir %1: %2</translation>
    </message>
    <message>
        <source>error %1</source>
        <translation>erro %1</translation>
    </message>
    <message>
        <source>could not replace %1: another program (the playout system?) holds it open; the file on air stays as it was (%2)</source>
        <translation>não foi possível substituir %1: outro programa (o de exibição?) está com ele aberto; o arquivo no ar continua como estava (%2)</translation>
    </message>
    <message>
        <source>The rest of %1 ended after %2 of %3 bytes.</source>
        <translation>O restante de %1 terminou depois de %2 de %3 bytes.</translation>
    </message>
    <message>
        <source>Could not start the file again: %1</source>
        <translation>Não foi possível recomeçar o arquivo: %1</translation>
    </message>
    <message>
        <source>could not replace the link %1</source>
        <translation>não foi possível substituir o link %1</translation>
    </message>
    <message>
        <source>could not write %1: %2</source>
        <translation>não foi possível gravar %1: %2</translation>
    </message>
    <message>
        <source>could not read %1: %2</source>
        <translation>não foi possível ler %1: %2</translation>
    </message>
    <message>
        <source>Another synchronisation is already running in the folder %1. Wait for it to end, then try again.</source>
        <translation>Outra sincronização já está em andamento na pasta %1. Aguarde o fim dela e tente de novo.</translation>
    </message>
    <message>
        <source>could not save %1: the disk is full (%2). Free some space in the folder %3; the file is fetched again at the next run.</source>
        <translation>não foi possível salvar %1: o disco está cheio (%2). Libere espaço na pasta %3; o arquivo será baixado de novo na próxima sincronização.</translation>
    </message>
    <message>
        <source>could not save %1: %2</source>
        <translation>não foi possível salvar %1: %2</translation>
    </message>
    <message>
        <source>the answer is text (%1), not audio</source>
        <translation>a resposta é texto (%1), não áudio</translation>
    </message>
    <message>
        <source>the answer is empty</source>
        <translation>a resposta está vazia</translation>
    </message>
    <message>
        <source>Another program is using DORVENTILA.MP3. The new audio was saved and will be published as soon as the file is released.</source>
        <translation>O arquivo DORVENTILA.MP3 está em uso por outro programa. O áudio novo foi salvo e será publicado assim que o arquivo for liberado.</translation>
    </message>
    <message>
        <source>The server did not say how long %1 is, and the connection closed after %2 bytes: the file may have been cut, so it was not kept.</source>
        <translation>O servidor não informou o tamanho de %1, e a conexão foi fechada após %2 bytes: o arquivo pode ter sido cortado, por isso não foi mantido.</translation>
    </message>
    <message>
        <source>Another synchronisation (%2) is already running in the folder %1. Wait for it to end, then try again.</source>
        <translation>Outra sincronização (%2) já está em andamento na pasta %1. Aguarde o fim dela e tente de novo.</translation>
    </message>
</context>
</TS>
