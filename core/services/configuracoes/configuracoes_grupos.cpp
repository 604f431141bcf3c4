// Os oito grupos de configuração como dados. Blocos de campos recebem juntos o rótulo de grupo e
// o de aba (a página monta as abas por eles); campos fora de blocos ficam com os dois vazios.
#include "core/services/configuracoes/configuracao_service.hpp"

#include <algorithm>
#include <cctype>

#include "core/comum/texto.hpp"
#include "core/services/sistema/tarefa_service.hpp"

namespace quelta::sistema {

namespace {

// Every refusal in the validators below goes through this throw. salvar_configuracao calls the
// validator after filling the row and before its commit, so the exception lands in its catch,
// which rolls back and rethrows the message.
[[noreturn]] void recusar(const std::string& m) { throw SistemaInvalidoError(m); }

// Checks the merged row, not the submitted form: a form that leaves out razao_social is judged by
// the name already stored. Spaces alone count as empty. The parameters group writes to the same
// table but declares no validar, so this rule does not run when that group is saved.
void validar_empresa(database::Registro& r) {
  if (texto::aparar(r.texto("razao_social")).empty()) recusar("A razão social é obrigatória.");
}

// Accepts a hash sign and six hexadecimal digits, with blanks around them tolerated, and stores
// the trimmed text in capitals: " #1e3a5f " becomes "#1E3A5F". The short form "#FFF" has 4
// characters and is refused, and so is an empty text that reaches this point.
void validar_personalizacao(database::Registro& r) {
  std::string cor = texto::aparar(r.texto("cor_primaria"));
  // The length test must stay first: on an empty text, begin() + 1 would point past the end, and
  // && stops before that. The lambda takes unsigned char because isxdigit is undefined for
  // negative values, which the bytes of an accented letter can be where char is signed.
  bool ok = cor.size() == 7 && cor[0] == '#' &&
            std::all_of(cor.begin() + 1, cor.end(), [](unsigned char ch) { return std::isxdigit(ch); });
  if (!ok) recusar("Informe a cor no formato #RRGGBB.");
  // Changes the same row object that salvar_configuracao then commits and returns, so the caller
  // gets the normalized colour back.
  r.definir("cor_primaria", texto::maiusculas(cor));
}

// Os horários são lidos com a mesma regra das tarefas agendadas e gravados como HH:MM ("8:05"
// vira "08:05"): o que fica gravado é o que o agendador recebe. Mais horários do que tarefas
// possíveis deixariam tarefas que nenhuma gravação remove.
void validar_agendamento(database::Registro& r) {
  // While the schedule is off nothing below runs, so incomplete or unnormalized times can be
  // stored. Turning it on later checks the whole row, even if the form sends nothing but ativo.
  if (!r.booleano("ativo")) return;
  if (texto::aparar(r.texto("diretorio_destino")).empty())
    recusar("Informe o diretório de destino do backup.");
  // Kept in a named string because the loop takes views into it, and the row's own value is only
  // replaced after the loop ends.
  const std::string horarios = r.texto("horarios");
  // Needed before the loop, which would still run once on an empty text and treat the missing time
  // as an invalid one.
  if (texto::aparar(horarios).empty()) recusar("Informe ao menos um horário.");
  std::string normais;
  int quantos = 0;
  size_t ini = 0;
  // Splits at the commas. For "8:05, 14:30", 11 characters long, the first piece covers positions
  // 0 to 3 and ini becomes 5; the second runs to the end, is trimmed to "14:30", and ini becomes
  // 12, which stops the loop. The result is "08:05,14:30". With <= instead of <, a trailing comma
  // still yields one last empty piece, which goes through the same check as the others instead of
  // being dropped.
  while (ini <= horarios.size()) {
    size_t fim = horarios.find(',', ini);
    // The last piece has no comma after it, so the end of the text closes it; ini = fim + 1 then
    // passes the size and ends the loop.
    if (fim == std::string::npos) fim = horarios.size();
    std::string h = texto::aparar(std::string_view(horarios).substr(ini, fim - ini));
    const auto normal = tarefa_service::normalizar_horario(h);
    // One bad time refuses the whole save. The message quotes the trimmed piece as it was typed,
    // so the user can find it in the list.
    if (!normal) recusar("Horário inválido: " + h + " (use HH:mm).");
    // The separator depends on normais being empty only before the first time is added. No space
    // follows the comma, whatever the user typed.
    normais += (normais.empty() ? "" : ",") + *normal;
    // Counts pieces, not distinct times: the same time written twice counts as two.
    ++quantos;
    ini = fim + 1;
  }
  // Tested after the loop, so an invalid time is reported before an excess of times. Exactly
  // MAX_TAREFAS times are still accepted.
  if (quantos > tarefa_service::MAX_TAREFAS)
    recusar("Informe no máximo " + std::to_string(tarefa_service::MAX_TAREFAS) + " horários.");
  // Reached only when each time was accepted and the count fits, so the list is replaced as a
  // whole or left alone.
  r.definir("horarios", normais);
}

// Takes the list by value, stamps both labels on each field and hands the same list back. A grupo
// or aba written on a field inside a block is overwritten here, so these labels belong in the call
// and not in the field.
std::vector<Campo> bloco(const char* grupo, const char* aba, std::vector<Campo> campos) {
  for (Campo& c : campos) {
    c.grupo = grupo;
    c.aba = aba;
  }
  return campos;
}

// Concatenates the blocks in the order given, and fields keep their order inside each one. That
// order reaches the page, because esquema_configuracao walks the list from start to end. Repeated
// names are not filtered here; verificar_configuracoes reports them on the joined list.
std::vector<Campo> juntar(std::initializer_list<std::vector<Campo>> blocos) {
  std::vector<Campo> todos;
  for (const auto& b : blocos) todos.insert(todos.end(), b.begin(), b.end());
  return todos;
}

// Shared by the NF-e and NFS-e environment fields, both with "2" as default. The codes are text
// because the default of a select is compared with its options as a string. This is a
// namespace-level object, so configuracoes() must not be called for the first time from the static
// initialization of another file, when this list may not exist yet.
const std::vector<Opcao> AMBIENTES = {{"1", "1 — Produção"}, {"2", "2 — Homologação"}};

// The codes are the values of the modelo field and the texts are only labels, so a label can be
// reworded freely, while changing a code would leave rows that hold the old one without a matching
// option.
std::vector<Opcao> modelos_impressora() {
  return {{"0", "Texto puro (sem comandos)"},
          {"1", "ESC/POS — Epson e compatíveis"},
          {"2", "ESC/Bematech"},
          {"3", "ESC/Daruma"},
          {"4", "ESC/Vox"},
          {"5", "ESC/Diebold"},
          {"6", "ESC/Epson P2"},
          {"7", "CustomPos"},
          {"8", "ESC/POS Star"},
          {"9", "ESC/ZJiang"},
          {"10", "ESC/GPrinter"},
          {"11", "ESC/Datecs"},
          {"12", "ESC/Sunmi"}};
}

// Shares the empresas table, and so the same single row, with grupo_parametros. Each save sets
// only columns listed in its own group, which lets the two forms coexist; a column placed in both
// lists would be written by either. The designated initializers, here and in the other groups,
// must follow the order in which the members are declared, or the code does not compile.
Configuracao grupo_empresa() {
  // The group's own aba and grupo stay empty because its fields are spread over two tabs and carry
  // the labels themselves, set by bloco. The cnpj type is what triggers the normalization and the
  // 14-character check in salvar_configuracao, and what aviso_configuracao looks for.
  return {
      .chave = "empresa",
      .modelo = "empresas",
      .titulo = "Configurações",
      .campos = juntar({
          bloco("Cadastro", "Empresa",
                {
                    {.nome = "razao_social", .rotulo = "Razão social", .obrigatorio = true, .largura = 2},
                    {.nome = "nome_fantasia", .rotulo = "Nome fantasia", .largura = 2},
                    {.nome = "cnpj", .rotulo = "CNPJ", .tipo = "cnpj", .largura = 2},
                    {.nome = "inscricao_estadual", .rotulo = "Inscrição estadual"},
                    {.nome = "inscricao_municipal", .rotulo = "Inscrição municipal"},
                    {.nome = "inscricao_estadual_st", .rotulo = "IE substituto tributário"},
                    {.nome = "crt",
                     .rotulo = "Regime tributário",
                     .tipo = "select",
                     .opcoes = {{"1", "1 — Simples Nacional"},
                                {"2", "2 — Simples Nacional, excesso"},
                                {"3", "3 — Regime Normal"}},
                     .padrao = "1"},
                    {.nome = "regime_apuracao",
                     .rotulo = "Regime de apuração",
                     .tipo = "select",
                     .opcoes = {{"1", "Lucro Presumido"}, {"2", "Lucro Real"}}},
                    {.nome = "email", .rotulo = "E-mail", .secao = "Contato"},
                    {.nome = "telefone", .rotulo = "Telefone", .secao = "Contato"},
                    {.nome = "cep", .rotulo = "CEP", .secao = "Endereço"},
                    {.nome = "logradouro", .rotulo = "Logradouro", .secao = "Endereço", .largura = 2},
                    {.nome = "numero", .rotulo = "Número", .secao = "Endereço"},
                    {.nome = "complemento", .rotulo = "Complemento", .secao = "Endereço"},
                    {.nome = "bairro", .rotulo = "Bairro", .secao = "Endereço"},
                    {.nome = "cidade", .rotulo = "Cidade", .secao = "Endereço"},
                    {.nome = "uf", .rotulo = "UF", .secao = "Endereço"},
                    {.nome = "codigo_ibge_municipio", .rotulo = "Código IBGE do município",
                     .secao = "Endereço"},
                }),
          bloco("Fiscal", "Certificado",
                {
                    {.nome = "caminho_certificado", .rotulo = "Arquivo do certificado A1 (.pfx)",
                     .tipo = "arquivo", .secao = "Certificado digital", .largura = 3},
                    {.nome = "senha_certificado", .rotulo = "Senha do certificado", .tipo = "senha",
                     .secao = "Certificado digital", .largura = 2},
                }),
      }),
      .validar = validar_empresa,
  };
}

// Edits the same row as grupo_empresa, with the remaining company columns spread over seven tabs.
// There is no validar, so a save here depends on the per-field conversion and column rules alone.
// Defaults of select fields are written as text, such as "2" or "0", because
// verificar_configuracoes reports any that is not a string found among the options; integer and
// boolean fields use plain numbers and true.
Configuracao grupo_parametros() {
  return {
      .chave = "parametros",
      .modelo = "empresas",
      .titulo = "Parâmetros do Sistema",
      .campos = juntar({
          bloco("Fiscal", "NF-e",
                {
                    {.nome = "ambiente_nfe", .rotulo = "Ambiente", .tipo = "select",
                     .opcoes = AMBIENTES, .secao = "Emissão", .padrao = "2"},
                    {.nome = "serie_nfe", .rotulo = "Série", .tipo = "inteiro", .secao = "Numeração",
                     .padrao = 1, .minimo = 1, .maximo = 999},
                    {.nome = "proximo_numero_nfe", .rotulo = "Próximo número", .tipo = "inteiro",
                     .secao = "Numeração", .padrao = 1, .minimo = 1},
                    {.nome = "impressora_nfe", .rotulo = "Impressora do DANFE", .secao = "Impressão",
                     .largura = 2},
                }),
          bloco("Fiscal", "NFC-e",
                {
                    {.nome = "serie_nfce", .rotulo = "Série", .tipo = "inteiro", .secao = "Numeração",
                     .padrao = 1, .minimo = 1, .maximo = 999},
                    {.nome = "proximo_numero_nfce", .rotulo = "Próximo número", .tipo = "inteiro",
                     .secao = "Numeração", .padrao = 1, .minimo = 1},
                    // O CSC assina o QR Code das notas: é segredo como uma senha e não volta à página.
                    {.nome = "csc", .rotulo = "CSC (código de segurança)", .tipo = "senha",
                     .secao = "QR Code", .largura = 2},
                    {.nome = "id_token", .rotulo = "ID do token", .secao = "QR Code"},
                    {.nome = "impressora_nfce", .rotulo = "Impressora do DANFCe", .secao = "Impressão",
                     .largura = 2},
                }),
          bloco("Fiscal", "NFS-e",
                {
                    {.nome = "nfse_padrao", .rotulo = "Padrão", .tipo = "select",
                     .opcoes = {{"Nacional", "Nacional"}, {"Municipal", "Municipal"}},
                     .secao = "Emissão", .padrao = "Nacional"},
                    {.nome = "nfse_ambiente", .rotulo = "Ambiente", .tipo = "select",
                     .opcoes = AMBIENTES, .secao = "Emissão", .padrao = "2"},
                    {.nome = "serie_rps", .rotulo = "Série do RPS", .secao = "Numeração", .padrao = "1"},
                    {.nome = "proximo_numero_rps", .rotulo = "Próximo RPS", .tipo = "inteiro",
                     .secao = "Numeração", .padrao = 1, .minimo = 1},
                }),
          bloco("Cadastro", "Controle",
                {
                    {.nome = "nfe_55", .rotulo = "Gerenciar NFe", .tipo = "booleano",
                     .secao = "Gerenciar", .largura = 2, .padrao = true},
                    {.nome = "nfce_65", .rotulo = "Gerenciar NFCe", .tipo = "booleano",
                     .secao = "Gerenciar", .largura = 2},
                    {.nome = "nfse_ativa", .rotulo = "Gerenciar NFSe", .tipo = "booleano",
                     .secao = "Gerenciar", .largura = 2},
                }),
          bloco("Fiscal", "Tributação",
                {
                    {.nome = "cfop_venda_padrao", .rotulo = "CFOP de venda padrão",
                     .secao = "Padrões da venda"},
                    {.nome = "csosn_padrao", .rotulo = "CSOSN padrão", .secao = "Padrões da venda"},
                    {.nome = "cst_padrao", .rotulo = "CST ICMS padrão", .secao = "Padrões da venda"},
                    {.nome = "cst_pis_padrao", .rotulo = "CST PIS padrão", .secao = "Padrões da venda"},
                    {.nome = "cst_cofins_padrao", .rotulo = "CST COFINS padrão",
                     .secao = "Padrões da venda"},
                    {.nome = "aliquota_credito_sn", .rotulo = "Crédito SN (%)", .tipo = "percentual",
                     .secao = "Padrões da venda"},
                    {.nome = "anexo", .rotulo = "Anexo do Simples", .tipo = "select",
                     .opcoes = {{"1", "I — Comércio"},
                                {"2", "II — Indústria"},
                                {"3", "III — Serviços"},
                                {"4", "IV — Serviços"},
                                {"5", "V — Serviços"}},
                     .secao = "Simples Nacional"},
                    {.nome = "rbt12", .rotulo = "RBT12 (R$)", .tipo = "moeda", .secao = "Simples Nacional"},
                    {.nome = "folha_salarios_12", .rotulo = "Folha 12 meses (R$)", .tipo = "moeda",
                     .secao = "Simples Nacional"},
                    {.nome = "mei", .rotulo = "MEI", .tipo = "booleano", .secao = "Simples Nacional"},
                }),
          bloco("Fiscal", "Encargos",
                {
                    {.nome = "juros_mora_mensal", .rotulo = "Juros de mora (% a.m.)",
                     .tipo = "percentual", .secao = "Cobrança por atraso"},
                    {.nome = "multa_atraso", .rotulo = "Multa por atraso (%)", .tipo = "percentual",
                     .secao = "Cobrança por atraso"},
                }),
          bloco("Sistema", "PDV",
                {
                    {.nome = "fechamento_cego", .rotulo = "Fechamento de caixa cego",
                     .tipo = "booleano", .secao = "Caixa", .largura = 2},
                    {.nome = "modo_adicao_valor", .rotulo = "Acréscimo no PDV", .tipo = "select",
                     .opcoes = {{"0", "Não utilizar"},
                                {"1", "Embutir no preço"},
                                {"2", "Despesa acessória"},
                                {"3", "Item de serviço"}},
                     .secao = "Caixa", .largura = 2, .padrao = "0"},
                }),
      }),
  };
}

// All fields sit in one tab, so the tab labels appear twice: on each field through bloco and on
// the group itself, which esquema_configuracao sends as aba and grupo_da_aba. Change both
// together. A form that sends only smtp_porta leaves the other columns as they were, and a blank
// smtp_senha keeps the stored password, so this form cannot erase it.
Configuracao grupo_email() {
  return {
      .chave = "email",
      .modelo = "configuracoes_email",
      .titulo = "Configuração de E-mail (SMTP)",
      .campos = bloco("Sistema", "E-mail",
                      {
                          {.nome = "smtp_host", .rotulo = "Servidor SMTP", .largura = 2},
                          {.nome = "smtp_porta", .rotulo = "Porta", .tipo = "inteiro", .padrao = 587,
                           .minimo = 1, .maximo = 65535},
                          {.nome = "usar_ssl", .rotulo = "Usar SSL/TLS", .tipo = "booleano", .padrao = true},
                          {.nome = "smtp_usuario", .rotulo = "Usuário", .largura = 2},
                          {.nome = "smtp_senha", .rotulo = "Senha", .tipo = "senha"},
                          {.nome = "remetente", .rotulo = "E-mail remetente", .largura = 2},
                          {.nome = "nome_remetente", .rotulo = "Nome do remetente",
                           .padrao = "Quelta Sistema"},
                          {.nome = "ativo", .rotulo = "Envio de e-mail ativo", .tipo = "booleano",
                           .padrao = true},
                      }),
      .aba = "E-mail",
      .grupo = "Sistema",
  };
}

Configuracao grupo_pix() {
  std::vector<Opcao> psps;
  // Each name serves as both stored value and label. Rewording one therefore changes what gets
  // saved, and rows with the old text would no longer match an option. The default of psp must
  // remain in this list, or verificar_configuracoes reports it.
  for (const char* p : {"EfiBank", "Sicoob", "Banco do Brasil", "Itau", "Bradesco", "Santander",
                        "Mercado Pago", "Outros"})
    psps.push_back({p, p});
  // client_secret has the senha type, so reading returns it blank and a blank submission keeps the
  // stored one. client_id is an ordinary field and goes back to the page as stored.
  return {
      .chave = "pix",
      .modelo = "configuracoes_pix",
      .titulo = "Configuração PIX",
      .campos = bloco("Fiscal", "PIX",
                      {
                          {.nome = "psp", .rotulo = "Provedor (PSP)", .tipo = "select", .opcoes = psps,
                           .padrao = "EfiBank"},
                          {.nome = "chave_pix", .rotulo = "Chave PIX", .largura = 2},
                          {.nome = "nome_recebedor", .rotulo = "Nome do recebedor", .largura = 2},
                          {.nome = "cidade_recebedor", .rotulo = "Cidade do recebedor"},
                          {.nome = "client_id", .rotulo = "Client ID", .largura = 2},
                          {.nome = "client_secret", .rotulo = "Client Secret", .tipo = "senha",
                           .largura = 2},
                          {.nome = "homologacao", .rotulo = "Ambiente de homologação",
                           .tipo = "booleano", .padrao = true},
                          {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true},
                      }),
      .aba = "PIX",
      .grupo = "Fiscal",
  };
}

// Its fields are given without bloco, and the group appears in no screen of grupos_configuracao,
// so grupo_da_configuracao returns just its own key. The default "08:00" is already in the form
// that validar_agendamento writes. ultima_execucao is read-only: it is sent to the page, but
// salvar_configuracao skips it even if the form sends it back.
Configuracao grupo_agendamento_backup() {
  return {
      .chave = "agendamento_backup",
      .modelo = "agendamentos_backup",
      .titulo = "Agendamento de Backup",
      .campos =
          {
              {.nome = "ativo", .rotulo = "Agendamento ativo", .tipo = "booleano", .largura = 2},
              {.nome = "dias_semanais", .rotulo = "Dias da semana", .tipo = "dias_semana", .largura = 2},
              {.nome = "horarios", .rotulo = "Horários (HH:mm, separados por vírgula)", .largura = 2,
               .padrao = "08:00"},
              {.nome = "diretorio_destino", .rotulo = "Diretório de destino", .tipo = "diretorio",
               .largura = 2},
              {.nome = "reter_ultimos", .rotulo = "Manter os últimos", .tipo = "inteiro", .padrao = 30,
               .minimo = 1, .maximo = 365},
              {.nome = "ultima_execucao", .rotulo = "Última execução", .tipo = "data",
               .somente_leitura = true},
          },
      .validar = validar_agendamento,
  };
}

// Calls impressao_modelos() while the list of groups is still being built; that works because the
// models live in a function-local static, created on demand. The default "1" must remain one of
// those codes. Here porta is free text, unlike the numeric field of the same name in
// grupo_sincronizacao.
Configuracao grupo_impressora() {
  return {
      .chave = "impressora",
      .modelo = "configuracoes_impressora",
      .titulo = "Impressora do caixa",
      .campos = bloco(
          "Sistema", "Impressora",
          {
              {.nome = "ativo", .rotulo = "Impressão ativa", .tipo = "booleano", .largura = 2},
              {.nome = "imprimir_ao_finalizar", .rotulo = "Imprimir ao finalizar a venda",
               .tipo = "booleano", .largura = 2, .padrao = true},
              {.nome = "modelo", .rotulo = "Modelo", .tipo = "select", .opcoes = impressao_modelos(),
               .secao = "Equipamento", .padrao = "1"},
              {.nome = "porta", .rotulo = "Porta", .secao = "Equipamento", .largura = 2},
              {.nome = "colunas", .rotulo = "Colunas do papel", .tipo = "inteiro", .secao = "Equipamento",
               .padrao = 48, .minimo = 20, .maximo = 99},
              {.nome = "copias", .rotulo = "Vias", .tipo = "inteiro", .secao = "Equipamento", .padrao = 1,
               .minimo = 1, .maximo = 5},
              {.nome = "cortar_papel", .rotulo = "Cortar o papel no fim", .tipo = "booleano",
               .secao = "Equipamento", .padrao = true},
              {.nome = "abrir_gaveta", .rotulo = "Abrir a gaveta ao imprimir", .tipo = "booleano",
               .secao = "Equipamento"},
              {.nome = "espaco_entre_linhas", .rotulo = "Espaço entre linhas", .tipo = "inteiro",
               .secao = "Equipamento", .padrao = 0, .minimo = 0, .maximo = 30},
              {.nome = "linhas_pular_no_fim", .rotulo = "Linhas em branco no fim", .tipo = "inteiro",
               .secao = "Equipamento", .padrao = 3, .minimo = 0, .maximo = 20},
              {.nome = "cabecalho", .rotulo = "Linhas extras no cabeçalho", .tipo = "textarea",
               .secao = "Cupom"},
              {.nome = "rodape", .rotulo = "Mensagem no rodapé", .tipo = "textarea", .secao = "Cupom"},
          }),
      .aba = "Impressora",
      .grupo = "Sistema",
  };
}

// The default is the same constant that cor_primaria() falls back to when the stored colour is
// empty, so the form and the interface agree. It has to satisfy validar_personalizacao too: a hash
// sign plus six hexadecimal digits.
Configuracao grupo_personalizacao() {
  return {
      .chave = "personalizacao",
      .modelo = "configuracoes_aparencia",
      .titulo = "Personalização",
      .campos = bloco("Sistema", "Personalização",
                      {{.nome = "cor_primaria", .rotulo = "Cor principal", .largura = 2,
                        .padrao = COR_PRIMARIA_PADRAO}}),
      .aba = "Personalização",
      .grupo = "Sistema",
      .validar = validar_personalizacao,
  };
}

// Two fields are secrets, senha and chave_mensagens, and each keeps its stored value when the form
// returns it blank. The fields of the Estado section are read-only: the page shows them, and a
// save of this form leaves them alone. The interval goes from 1 to 1440 minutes, that is, up to 24
// hours, and 5432 is the usual PostgreSQL port.
Configuracao grupo_sincronizacao() {
  return {
      .chave = "sincronizacao",
      .modelo = "configuracoes_sincronizacao",
      .titulo = "Sincronização com o servidor",
      .campos = bloco(
          "Sistema", "Sincronização",
          {
              {.nome = "ativo", .rotulo = "Sincronização ativa", .tipo = "booleano", .largura = 2},
              {.nome = "dispositivo", .rotulo = "Nome deste terminal", .secao = "Identificação",
               .largura = 2},
              {.nome = "host", .rotulo = "Servidor PostgreSQL", .secao = "Conexão", .largura = 2},
              {.nome = "porta", .rotulo = "Porta", .tipo = "inteiro", .secao = "Conexão", .padrao = 5432,
               .minimo = 1, .maximo = 65535},
              {.nome = "banco", .rotulo = "Banco de dados", .secao = "Conexão", .padrao = "quelta"},
              {.nome = "usuario", .rotulo = "Usuário", .secao = "Conexão"},
              {.nome = "senha", .rotulo = "Senha", .tipo = "senha", .secao = "Conexão"},
              {.nome = "exigir_ssl", .rotulo = "Exigir SSL", .tipo = "booleano", .secao = "Conexão",
               .padrao = true},
              {.nome = "intervalo_minutos", .rotulo = "Sincronizar a cada (minutos)", .tipo = "inteiro",
               .secao = "Conexão", .padrao = 5, .minimo = 1, .maximo = 1440},
              {.nome = "chave_mensagens", .rotulo = "Chave das mensagens do Portal", .tipo = "senha",
               .secao = "Portal", .largura = 2},
              {.nome = "ultima_sincronizacao", .rotulo = "Última sincronização", .tipo = "data",
               .secao = "Estado", .somente_leitura = true},
              {.nome = "ultimo_erro", .rotulo = "Última falha", .secao = "Estado", .largura = 2,
               .somente_leitura = true},
          }),
      .aba = "Sincronização",
      .grupo = "Sistema",
  };
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers. The language guarantees that simultaneous first calls build it only once.
const std::vector<Opcao>& impressao_modelos() {
  static const std::vector<Opcao> modelos = modelos_impressora();
  return modelos;
}

// The first call runs the eight functions above; later calls return the same list.
// obter_configuracao hands out references into it, which stay valid because the vector is const
// and never grows.
const std::vector<Configuracao>& configuracoes() {
  // A new group only exists once it is listed here. The key search stops at the first match, so a
  // second group with the same chave would be unreachable; verificar_configuracoes reports the
  // repetition.
  static const std::vector<Configuracao> todas = {
      grupo_empresa(),     grupo_parametros(),       grupo_email(),          grupo_pix(),
      grupo_agendamento_backup(), grupo_impressora(), grupo_personalizacao(), grupo_sincronizacao(),
  };
  return todas;
}

// Only the key "empresa" opens a joined screen. grupo_da_configuracao("empresa") returns the seven
// groups below, while "email" finds no screen with that key and returns just itself, although it
// is also shown inside the first one.
const std::vector<TelaConfiguracao>& grupos_configuracao() {
  // The order here is the order of display and is independent of the one in configuracoes():
  // sincronizacao comes before personalizacao in this list and last in the other. Each name must
  // be the chave of an existing group, or verificar_configuracoes reports it.
  static const std::vector<TelaConfiguracao> telas = {
      {"empresa",
       {"empresa", "parametros", "email", "pix", "sincronizacao", "personalizacao", "impressora"}},
  };
  return telas;
}

}  // namespace quelta::sistema
