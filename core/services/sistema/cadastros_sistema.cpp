// Entradas de cadastro dos terminais do ponto de venda e das operadoras de cartão (TEF). O
// motor faz lista, formulário e gravação; o terminal tem pendurada a regra do identificador.
#include "core/services/cadastros/cadastro_regras.hpp"
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

namespace {

// Escolhas cujo valor gravado também é o rótulo.
Opcao igual(const char* v) { return {v, v}; }

// Builds a checkbox field. The width defaults to 1, and callers pass 2 where the label needs the
// room, as with "Balança serial ativa".
Campo marcado(const char* nome, const char* rotulo, const char* secao, bool padrao, int largura = 1) {
  Campo c{.nome = nome, .rotulo = rotulo, .tipo = "booleano", .secao = secao, .largura = largura};
  // The default is assigned just for true. A field created with false keeps padrao unset, so code
  // that reads the descriptor sees no default at all, not an explicit false.
  if (padrao) c.padrao = true;
  return c;
}

// Describes the terminal form as data. In each select pair the first text is the stored value and
// the second the label, so a label such as "Bloquear a venda" can be reworded freely, while
// changing "Bloquear" would orphan the rows already saved with it. The two time limits use
// different units: a 10 in timeout_inatividade means ten minutes, a 10 in tempo_tela_ociosa means
// ten seconds. Fields marked somente_leitura are shown but not edited here, and
// normalizar_terminal is attached as the rule specific to this table.
Cadastro terminais() {
  // Designated initializers must follow the order in which the members are declared, here and in
  // each Campo, so a new attribute has to go in its declared position or the code will not
  // compile. Members left out keep their own defaults. The padrao values spell out std::string or
  // int64_t because the member takes several types, and the explicit type settles which one is
  // stored.
  return Cadastro{
      .chave = "terminais",
      .modelo = "terminais",
      .titulo = "Cadastro de PDV",
      .singular = "Terminal",
      .campo_rotulo = "nome",
      .campos =
          {
              {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
              {.nome = "identificador", .rotulo = "Identificador", .obrigatorio = true},
              {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
               .opcoes = {{"PDV", "PDV"}, {"Videro", "Zivozo"}, {"Mobile", "Mobile"}},
               .padrao = std::string("PDV")},
              {.nome = "modo_estoque", .rotulo = "Estoque insuficiente", .tipo = "select",
               .opcoes = {{"Ignorar", "Ignorar (vende sem saldo)"},
                          {"Alertar", "Alertar e deixar continuar"},
                          {"Bloquear", "Bloquear a venda"}},
               .secao = "Operação", .largura = 2, .padrao = std::string("Bloquear")},
              marcado("exigir_supervisor_desconto", "Desconto exige senha de supervisor", "Operação",
                      false, 2),
              {.nome = "timeout_inatividade", .rotulo = "Bloquear tela após (min)", .tipo = "inteiro",
               .secao = "Operação", .minimo = 0, .maximo = 600},
              {.nome = "tempo_tela_ociosa", .rotulo = "Tela ociosa após (segundos)",
               .tipo = "inteiro", .secao = "Operação", .padrao = int64_t{30}, .minimo = 5,
               .maximo = 3600},
              {.nome = "modo_impressao", .rotulo = "Modo de impressão", .tipo = "select",
               .opcoes = {{"Pdf", "PDF"}, {"Termica", "Impressora térmica"}},
               .secao = "Impressão", .padrao = std::string("Pdf")},
              {.nome = "nome_impressora", .rotulo = "Impressora (Windows)", .secao = "Impressão",
               .largura = 2},
              {.nome = "protocolo_impressora", .rotulo = "Protocolo", .tipo = "select",
               .opcoes = {{"EscPos", "ESC/POS (padrão)"}, {"EscBema", "Bematech"},
                          {"EscDaruma", "Daruma"}, {"EscElgin", "Elgin"},
                          {"EscDiebold", "Diebold"}},
               .secao = "Impressão", .padrao = std::string("EscPos")},
              {.nome = "modo_nfce", .rotulo = "Emissão NFC-e", .tipo = "select",
               .opcoes = {{"TransmitirNfce", "Transmitir à SEFAZ"},
                          {"ModoContingencia", "Sempre em contingência"}},
               .secao = "Fiscal", .largura = 2, .padrao = std::string("TransmitirNfce")},
              {.nome = "modo_tef", .rotulo = "TEF (cartão)", .tipo = "select",
               .opcoes = {{"SemTef", "Sem TEF"}, {"Manual", "Manual (não integrado)"},
                          {"Integrado", "Integrado (SiTef/pinpad)"}},
               .secao = "Fiscal", .padrao = std::string("SemTef")},
              marcado("balanca_ativa", "Balança serial ativa", "Balança", false, 2),
              {.nome = "balanca_porta", .rotulo = "Porta", .secao = "Balança", .padrao = std::string("COM2")},
              {.nome = "balanca_baud", .rotulo = "Baud rate", .tipo = "inteiro", .secao = "Balança",
               .padrao = int64_t{9600}},
              {.nome = "balanca_protocolo", .rotulo = "Protocolo", .tipo = "select",
               .opcoes = {igual("Toledo"), igual("Filizola")}, .secao = "Balança",
               .padrao = std::string("Toledo")},
              {.nome = "ultimo_contato", .rotulo = "Último contato", .tipo = "data",
               .somente_leitura = true},
              {.nome = "app_versao", .rotulo = "Versão do app", .somente_leitura = true},
              marcado("ativo", "Ativo", "Geral", true),
          },
      .colunas = {"identificador", "nome", "tipo", "modo_impressao", "ultimo_contato", "app_versao"},
      .ordenar_por = "identificador",
      .campos_busca = {"nome", "identificador"},
      .regras_especificas = regras::normalizar_terminal,
  };
}

// O valor mínimo para parcelar não tem padrão no formulário: uma operadora nova gravada com ele
// vazio fica com o padrão da tabela (100), e não com zero nem nulo.
void minimo_parcelar_padrao(Sessao&, Registro& r, const Convertidos&, int64_t id) {
  // An id of 0 marks a record being created. On an edit the blank is left as it is, so clearing
  // the field of an existing operator does not bring the 100 back. A typed 0 is not null and stays
  // 0, which keeps "no minimum" distinct from "not filled in". The unused parameters are there
  // because the function must match the signature that regras_especificas expects.
  if (id == 0 && r.nulo("valor_minimo_parcelar")) r.definir("valor_minimo_parcelar", Decimal::de_inteiro(100));
}

// Describes the card operator form. A new record starts with debit, credit, instalments and
// cancellation switched on and voucher off, outside the homologation environment and enabled at
// the point of sale. The numeric limits bracket their defaults: 12 instalments within 1 to 24, and
// a timeout of 120 seconds within 10 to 600. A default moved outside its range would make an
// untouched form start with a value its own limits exclude.
Cadastro operadoras_tef() {
  // valor_minimo_parcelar is declared without padrao on purpose of the rule below: the form shows
  // it blank, and minimo_parcelar_padrao, hooked in through regras_especificas, fills it when a
  // new record is saved.
  return Cadastro{
      .chave = "operadoras_tef",
      .modelo = "operadoras_tef",
      .titulo = "Operadoras TEF",
      .singular = "Operadora",
      .campo_rotulo = "nome",
      .campos =
          {
              {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
              {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
               .opcoes = {igual("SiTef"), igual("PayGo"), igual("Stone"), igual("Cielo"),
                          igual("Rede"), igual("PagSeguro"), igual("GetNet"), igual("Outros")},
               .padrao = std::string("SiTef")},
              {.nome = "codigo_estabelecimento", .rotulo = "Código do estabelecimento"},
              {.nome = "terminal", .rotulo = "Terminal"},
              {.nome = "endereco_servidor", .rotulo = "Servidor (IP/host)", .largura = 2},
              {.nome = "timeout_segundos", .rotulo = "Timeout (s)", .tipo = "inteiro",
               .padrao = int64_t{120}, .minimo = 10, .maximo = 600},
              marcado("suporta_debito", "Débito", "Recursos", true),
              marcado("suporta_credito", "Crédito", "Recursos", true),
              marcado("suporta_voucher", "Voucher", "Recursos", false),
              marcado("suporta_parcelamento", "Parcelamento", "Recursos", true),
              marcado("suporta_cancelamento", "Cancelamento", "Recursos", true),
              {.nome = "parcelas_maximas", .rotulo = "Parcelas máximas", .tipo = "inteiro",
               .secao = "Recursos", .padrao = int64_t{12}, .minimo = 1, .maximo = 24},
              {.nome = "valor_minimo_parcelar", .rotulo = "Valor mínimo p/ parcelar (R$)",
               .tipo = "moeda", .secao = "Recursos"},
              marcado("homologacao", "Ambiente de homologação", "Geral", false),
              marcado("habilitada_pdv", "Habilitada no PDV", "Geral", true),
              marcado("ativo", "Ativa", "Geral", true),
          },
      .colunas = {"nome", "tipo", "codigo_estabelecimento", "habilitada_pdv", "homologacao"},
      .ordenar_por = "nome",
      .campos_busca = {"nome", "codigo_estabelecimento"},
      .regras_especificas = minimo_parcelar_padrao,
  };
}

}  // namespace

// The builders above are local to this file, so a new catalogue becomes reachable just by being
// added to this list. Each call builds the descriptors again and hands the caller its own copy.
std::vector<Cadastro> cadastros_sistema() { return {terminais(), operadoras_tef()}; }

}  // namespace quelta::cadastro
