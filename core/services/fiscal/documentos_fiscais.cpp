// Entradas fiscais do catálogo de documentos: notas de entrada e de saída (com a grade de itens e
// os totais das notas), NFS-e (com o cálculo do ISS e do líquido a cada gravação), CT-e (registro
// simples, sem status) e manifestações do destinatário. As ações daqui só mudam o status e movem
// estoque; transmitir à SEFAZ ou à prefeitura é do serviço fiscal, que muda os status por conta
// própria.
#include "core/services/documentos_areas.hpp"
#include "core/services/fiscal/documentos_fiscais.hpp"

namespace quelta::documento_service {

namespace {

// Builds the catalogue entries as plain data: small helpers produce Campo values, one function per
// document assembles them into a Documento, and documentos_fiscais() returns the list. The two
// invoices share their item grid, totals mapping and closing fields through nota(), while the
// other three entries have no items. The only calculation is calcular_nfse, which the NFS-e entry
// hooks to ao_salvar and which rewrites the derived columns of the header. Status moves are
// described by each Acao, from the states in de to status_destino. Default values pass through
// txt, which builds a std::string so that Valor holds text.
Valor txt(const char* s) { return Valor(std::string(s)); }

// Leaves tipo and secao unset, so the field takes the defaults declared in Campo.
Campo geral(const char* nome, const char* rotulo, int largura = 1) {
  return {.nome = nome, .rotulo = rotulo, .largura = largura};
}
// The section comes first here but last in moeda, data and area_texto. All these parameters are
// const char*, so arguments in the wrong order still compile and only show up on the form.
Campo em(const char* secao, const char* nome, const char* rotulo, int largura = 1) {
  return {.nome = nome, .rotulo = rotulo, .secao = secao, .largura = largura};
}
Campo moeda(const char* nome, const char* rotulo, const char* secao = "Geral") {
  return {.nome = nome, .rotulo = rotulo, .tipo = "moeda", .secao = secao};
}
// Works on its own copy and returns it, so it can wrap any other helper, as in lido(moeda(...)).
Campo lido(Campo c) {
  c.somente_leitura = true;
  return c;
}
Campo data(const char* nome, const char* rotulo, const char* secao = "Geral") {
  return {.nome = nome, .rotulo = rotulo, .tipo = "data", .secao = secao};
}
// The role becomes part of the reference target: papel "fornecedor" gives "pessoas:fornecedor",
// and "cliente" gives "pessoas:cliente".
Campo pessoa(const char* nome, const char* rotulo, const char* papel, const char* secao = "Geral", int largura = 1,
             bool obrigatorio = false) {
  return {.nome = nome, .rotulo = rotulo, .tipo = "referencia", .obrigatorio = obrigatorio,
          .referencia = std::string("pessoas:") + papel, .secao = secao, .largura = largura};
}
// A null padrao means the field starts with nothing chosen, as papel_empresa does in the CT-e. The
// test has to come before txt, because building a std::string from a null pointer is undefined
// behaviour.
Campo escolha(const char* nome, const char* rotulo, std::vector<Opcao> opcoes, const char* padrao,
              int largura = 1) {
  return {.nome = nome, .rotulo = rotulo, .tipo = "select", .opcoes = std::move(opcoes), .largura = largura,
          .padrao = padrao ? txt(padrao) : Valor(Nulo{})};
}
// Read-only on the form, so that a status changes through an action or the transmission code and
// not by typing. The column name is fixed as "status", the one the transmission code also writes.
Campo status(std::vector<Opcao> opcoes, const char* padrao) {
  return lido(escolha("status", "Status", std::move(opcoes), padrao));
}
Campo area_texto(const char* nome, const char* rotulo, const char* secao = "Geral") {
  return {.nome = nome, .rotulo = rotulo, .tipo = "textarea", .secao = secao, .largura = 2};
}

// The first text of each pair is the stored value and the second is the label. The default
// "Normal" in fiscal_da_nota has to match a first text exactly.
const std::vector<Opcao> FINALIDADES = {{"Normal", "1 — Normal"},
                                        {"Complementar", "2 — Complementar"},
                                        {"Ajuste", "3 — Ajuste"},
                                        {"Devolucao", "4 — Devolução"}};

// A grade das duas notas: 14 campos. Frete, seguro, outras despesas, CEST, origem e base do ICMS
// não estão nela (vêm da importação do XML) e, com `mantem_itens_devolvidos`, continuam nos itens
// que a grade devolve.
const std::vector<Campo> ITENS_NOTA = {
    {.nome = "produto_id", .rotulo = "Produto", .tipo = "referencia", .referencia = "produtos"},
    {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
    {.nome = "cfop", .rotulo = "CFOP"},
    {.nome = "ncm", .rotulo = "NCM"},
    {.nome = "quantidade", .rotulo = "Qtd", .tipo = "decimal", .padrao = txt("1")},
    {.nome = "valor_unitario", .rotulo = "Valor unit.", .tipo = "moeda"},
    {.nome = "desconto", .rotulo = "Desconto", .tipo = "moeda"},
    {.nome = "cst_icms", .rotulo = "CST/CSOSN"},
    {.nome = "aliquota_icms", .rotulo = "ICMS (%)", .tipo = "percentual"},
    {.nome = "valor_icms", .rotulo = "Valor ICMS", .tipo = "moeda"},
    {.nome = "valor_icms_st", .rotulo = "ICMS ST", .tipo = "moeda"},
    {.nome = "valor_ipi", .rotulo = "IPI", .tipo = "moeda"},
    {.nome = "valor_pis", .rotulo = "PIS", .tipo = "moeda"},
    {.nome = "valor_cofins", .rotulo = "COFINS", .tipo = "moeda"},
};
// valor_total is listed although the grid has no such input: it is the column that TOTAIS_NOTA
// names as the item total.
const std::vector<std::string> COLUNAS_ITEM_NOTA = {"descricao", "cfop", "ncm", "quantidade",
                                                    "valor_unitario", "desconto", "valor_total"};
// Maps the roles in the totals calculation to column names, so renaming a column means changing it
// here too. The three item_acrescimos are not in the grid; their amounts survive an edit because
// nota() sets mantem_itens_devolvidos.
const Totais TOTAIS_NOTA{.item_quantidade = "quantidade",
                         .item_preco = "valor_unitario",
                         .item_desconto = "desconto",
                         .item_total = "valor_total",
                         .item_acrescimos = {"frete", "seguro", "outras_despesas"},
                         .doc_subtotal = "valor_produtos",
                         .doc_desconto = "valor_desconto",
                         .doc_total = "valor_total",
                         .item_calcula = true};

// Os campos fiscais e de valores que as duas notas repetem, no fim do formulário.
std::vector<Campo> fiscal_da_nota() {
  // Each call builds a new vector, which lets notas_saida append its own fields without changing
  // the form of notas_entrada.
  return {em("Fiscal", "cfop", "CFOP"), em("Fiscal", "natureza", "Natureza da operação", 2),
          {.nome = "finalidade", .rotulo = "Finalidade", .tipo = "select", .opcoes = FINALIDADES,
           .secao = "Fiscal", .padrao = txt("Normal")},
          em("Fiscal", "forma_pagamento", "Forma de pagamento")};
}
std::vector<Campo> valores_da_nota() {
  // Only the discount is open to typing. valor_produtos and valor_total are read-only because
  // TOTAIS_NOTA names them as the document's subtotal and total.
  return {moeda("valor_desconto", "Desconto no total (R$)"), lido(moeda("valor_produtos", "Total dos produtos")),
          lido(moeda("valor_total", "Total da nota")), area_texto("observacao", "Observação")};
}
// Appends b after a, and that order is the order of the fields on the form. The first list is
// taken by value so callers can move theirs in; the second is copied and stays usable.
std::vector<Campo> juntar(std::vector<Campo> a, const std::vector<Campo>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// chave serves both as the catalogue key and as modelo, so an invoice's key has to be its table
// name, "notas_entrada" or "notas_saida". fk names the item column that points back to the
// invoice, such as "nota_entrada_id". Both invoices get the same search columns, so each table
// needs numero, chave and natureza.
Documento nota(const char* chave, const char* modelo_item, const char* fk, const char* titulo,
               const char* singular, std::vector<Campo> campos, std::vector<std::string> colunas,
               std::vector<Acao> acoes) {
  return {.chave = chave,
          .modelo = chave,
          .modelo_item = modelo_item,
          .fk_item = fk,
          .titulo = titulo,
          .singular = singular,
          .campos = std::move(campos),
          .campos_item = ITENS_NOTA,
          .colunas = std::move(colunas),
          .colunas_item = COLUNAS_ITEM_NOTA,
          .campo_numero = std::nullopt,
          .totais = TOTAIS_NOTA,
          .acoes = std::move(acoes),
          .campos_busca = {"numero", "chave", "natureza"},
          .mantem_itens_devolvidos = true};
}

Documento notas_entrada() {
  std::vector<Campo> campos = {
      {.nome = "numero", .rotulo = "Número", .obrigatorio = true},
      geral("serie", "Série"),
      {.nome = "modelo", .rotulo = "Modelo", .padrao = txt("55")},
      geral("chave", "Chave de acesso", 2),
      pessoa("fornecedor_id", "Fornecedor", "fornecedor", "Geral", 2, true),
      data("data_emissao", "Emissão"),
      data("data_entrada", "Entrada"),
      status(opcoes_simples({"Rascunho", "Escriturada"}), "Rascunho"),
  };
  // The action starts only from Rascunho and ends in Escriturada, and no action leads back, so the
  // stock entry belongs to a single step in the invoice's life.
  return nota("notas_entrada", "itens_nota_entrada", "nota_entrada_id", "NF-e de Entrada", "Nota de Entrada",
              juntar(juntar(std::move(campos), fiscal_da_nota()), valores_da_nota()),
              {"numero", "serie", "data_emissao", "fornecedor_id", "status", "valor_total"},
              {{.chave = "escriturar", .rotulo = "Escriturar (entrada no estoque)", .status_destino = "Escriturada",
                .de = {"Rascunho"}, .confirmar = "Escriturar esta nota? O estoque dos itens será somado.",
                .efeito = "estoque_entrada"}});
}

Documento notas_saida() {
  const char* const aut = "Autorização";
  // Only Emitida and Cancelada are reached by the actions below. Autorizada, Rejeitada and
  // Denegada are listed because the transmission code writes them to this same column, with
  // exactly this spelling.
  std::vector<Campo> campos = {
      {.nome = "numero", .rotulo = "Número", .obrigatorio = true},
      geral("serie", "Série"),
      escolha("modelo", "Modelo", {{"55", "55 — NF-e"}, {"65", "65 — NFC-e"}}, "55"),
      geral("chave", "Chave de acesso", 2),
      pessoa("cliente_id", "Cliente", "cliente", "Geral", 2, true),
      pessoa("vendedor_id", "Vendedor", "vendedor"),
      data("data_emissao", "Emissão"),
      data("data_saida", "Saída"),
      status(opcoes_simples({"Rascunho", "Emitida", "Autorizada", "Cancelada", "Rejeitada", "Denegada"}), "Rascunho"),
  };
  std::vector<Campo> fiscal = fiscal_da_nota();
  // The default is built as int64_t so that Valor holds an integer, matching tipo "inteiro". The
  // accepted values run from 0 to 9, both ends included.
  fiscal.push_back({.nome = "ind_presenca", .rotulo = "Indicador de presença", .tipo = "inteiro", .secao = "Fiscal",
                    .padrao = Valor(int64_t{1}), .minimo = 0, .maximo = 9});
  // These three fields are read-only because transmission fills them: protocolo and
  // data_autorizacao on authorisation, motivo_rejeicao on a rejection or denial. Authorisation
  // clears motivo_rejeicao again.
  fiscal.push_back(lido(em(aut, "protocolo", "Protocolo SEFAZ")));
  fiscal.push_back(lido(data("data_autorizacao", "Autorizada em", aut)));
  fiscal.push_back(lido(em(aut, "motivo_rejeicao", "Motivo da rejeição", 2)));
  // The field order is the invoice's own fields, then the fiscal ones with the authorisation data,
  // then the values. cancelar also accepts Rascunho and Emitida, whereas the transmission code's
  // cancelar accepts only Autorizada, since it needs an invoice the SEFAZ already knows.
  return nota("notas_saida", "itens_nota_saida", "nota_saida_id", "NF-e / NFC-e de Saída", "Nota de Saída",
              juntar(juntar(std::move(campos), fiscal), valores_da_nota()),
              {"numero", "serie", "modelo", "data_emissao", "cliente_id", "status", "valor_total"},
              {{.chave = "emitir", .rotulo = "Emitir (baixa de estoque)", .status_destino = "Emitida",
                .de = {"Rascunho"}, .confirmar = "Emitir esta nota? O estoque dos itens será baixado.",
                .efeito = "estoque_saida"},
               {.chave = "cancelar", .rotulo = "Cancelar", .status_destino = "Cancelada",
                .de = {"Rascunho", "Emitida", "Autorizada"}, .confirmar = "Cancelar esta nota?"}});
}

Documento nfse() {
  const char* const partes = "Partes";
  const char* const servico = "Serviço";
  const char* const valores = "Valores";
  const char* const federais = "Retenções federais";
  // The key "nfse" differs from the table "nfse_documentos", and the empty modelo_item and fk_item
  // mean there is no item grid. One form serves both directions: cliente_id is the other party of
  // a provided service and fornecedor_id of a received one, so neither is required. Only Prestado
  // can be transmitted. numero is read-only because the authority assigns it, while a non-zero
  // rps_numero is kept by transmission unless the note was rejected. base_calculo, valor_iss and
  // valor_liquido are read-only because ao_salvar overwrites them on each save.
  return {
      .chave = "nfse",
      .modelo = "nfse_documentos",
      .modelo_item = "",
      .fk_item = "",
      .titulo = "NFS-e",
      .singular = "NFS-e",
      .campos = {
          escolha("operacao", "Operação", {{"Prestado", "Prestado (emitida)"}, {"Tomado", "Tomado (recebida)"}},
                  "Prestado"),
          escolha("padrao", "Padrão", opcoes_simples({"Nacional", "Municipal"}), "Nacional"),
          status(opcoes_simples({"Rascunho", "EmProcessamento", "Autorizada", "Rejeitada", "Cancelada", "Registrada"}),
                 "Rascunho"),
          {.nome = "numero", .rotulo = "Número", .tipo = "inteiro", .somente_leitura = true},
          geral("serie", "Série"),
          {.nome = "rps_numero", .rotulo = "RPS nº", .tipo = "inteiro"},
          data("data_emissao", "Emissão"),
          data("data_competencia", "Competência"),
          pessoa("cliente_id", "Tomador (cliente)", "cliente", partes, 2),
          em(partes, "tomador_nome", "Tomador (sem cadastro)", 2),
          em(partes, "tomador_cpf_cnpj", "CPF/CNPJ do tomador"),
          em(partes, "tomador_email", "E-mail do tomador"),
          pessoa("fornecedor_id", "Prestador (quando tomada)", "fornecedor", partes, 2),
          {.nome = "servico_id", .rotulo = "Serviço", .tipo = "referencia", .referencia = "servicos",
           .secao = servico, .largura = 2},
          em(servico, "item_lista_servico", "Item LC 116"),
          em(servico, "ctiss_codigo", "CTISS"),
          area_texto("discriminacao", "Discriminação", servico),
          moeda("valor_servicos", "Valor dos serviços (R$)", valores),
          moeda("valor_deducoes", "Deduções (R$)", valores),
          moeda("desconto_incondicionado", "Desconto incondicionado (R$)", valores),
          {.nome = "aliquota_iss", .rotulo = "Alíquota ISS (%)", .tipo = "percentual", .secao = valores},
          {.nome = "iss_retido", .rotulo = "ISS retido", .tipo = "booleano", .secao = valores},
          moeda("valor_pis", "PIS (R$)", federais),
          moeda("valor_cofins", "COFINS (R$)", federais),
          moeda("valor_inss", "INSS (R$)", federais),
          moeda("valor_ir", "IR (R$)", federais),
          moeda("valor_csll", "CSLL (R$)", federais),
          lido(moeda("base_calculo", "Base de cálculo (R$)")),
          lido(moeda("valor_iss", "Valor do ISS (R$)")),
          lido(moeda("valor_liquido", "Valor líquido (R$)")),
      },
      .colunas = {"numero", "operacao", "data_emissao", "tomador_nome", "valor_servicos", "valor_iss", "status"},
      .acoes = {
          {.chave = "registrar", .rotulo = "Registrar", .status_destino = "Registrada", .de = {"Rascunho"}},
          {.chave = "autorizar", .rotulo = "Marcar autorizada (manual, sem transmissão)",
           .status_destino = "Autorizada", .de = {"Rascunho", "EmProcessamento"}},
          {.chave = "cancelar", .rotulo = "Cancelar", .status_destino = "Cancelada",
           .confirmar = "Cancelar esta NFS-e?"},
      },
      .campos_busca = {"tomador_nome", "prestador_nome", "discriminacao"},
      .ao_salvar = [](Sessao&, DocumentoCompleto& d) { documentos_fiscais::detail::calcular_nfse(d.cabecalho); },
  };
}

Documento cte() {
  const char* const partes = "Partes";
  const char* const valores = "Valores";
  // The empty campo_status tells the engine that this document has no status, which is why the
  // entry has neither a status field nor actions. The parties are plain text fields rather than
  // references, so a CT-e can be recorded without registering the carrier, the sender or the
  // recipient.
  return {
      .chave = "cte",
      .modelo = "cte_documentos",
      .modelo_item = "",
      .fk_item = "",
      .titulo = "CT-e",
      .singular = "CT-e",
      .campos = {
          geral("numero", "Número"),
          geral("serie", "Série"),
          geral("chave", "Chave de acesso", 2),
          escolha("papel_empresa", "Papel da empresa",
                  opcoes_simples({"Transportadora", "Remetente", "Destinatario", "Recebedor"}), nullptr),
          data("data_emissao", "Emissão"),
          geral("cfop", "CFOP"),
          geral("natureza_operacao", "Natureza da operação", 2),
          em(partes, "transportadora_nome", "Transportadora", 2),
          em(partes, "transportadora_cnpj", "CNPJ da transportadora"),
          em(partes, "remetente_nome", "Remetente", 2),
          em(partes, "destinatario_nome", "Destinatário", 2),
          moeda("valor_prestacao", "Valor da prestação (R$)", valores),
          moeda("valor_carga", "Valor da carga (R$)", valores),
          em(valores, "chave_nfe_referenciada", "Chave da NF-e referenciada", 2),
          lido(geral("protocolo", "Protocolo")),
      },
      .colunas = {"numero", "serie", "data_emissao", "papel_empresa", "transportadora_nome", "valor_prestacao"},
      .campo_numero = std::nullopt,
      .campo_status = "",
      .campos_busca = {"numero", "chave", "transportadora_nome", "remetente_nome"},
  };
}

Documento manifestacoes() {
  const char* const resumo = "Resumo da NF-e";
  // The record is labelled by the key of the invoice it refers to, since it has no number of its
  // own. tipo_evento stores the unaccented name and keeps the event code in the label only, so
  // code that reads the column must compare with names such as "CienciaOperacao". The transmitir
  // action changes the status and nothing else. sequencia starts at 1 and may go up to 99.
  return {
      .chave = "manifestacoes",
      .modelo = "manifestacoes",
      .modelo_item = "",
      .fk_item = "",
      .titulo = "Manifestação do Destinatário",
      .singular = "Manifestação",
      .campos = {
          {.nome = "chave", .rotulo = "Chave da NF-e", .obrigatorio = true, .largura = 2},
          escolha("tipo_evento", "Evento",
                  {{"CienciaOperacao", "Ciência da operação (210210)"},
                   {"ConfirmacaoOperacao", "Confirmação da operação (210200)"},
                   {"DesconhecimentoOperacao", "Desconhecimento da operação (210220)"},
                   {"OperacaoNaoRealizada", "Operação não realizada (210240)"}},
                  "CienciaOperacao", 2),
          area_texto("justificativa", "Justificativa"),
          data("data_evento", "Data do evento"),
          {.nome = "sequencia", .rotulo = "Sequência", .tipo = "inteiro", .padrao = Valor(int64_t{1}),
           .minimo = 1, .maximo = 99},
          status(opcoes_simples({"Pendente", "Transmitida", "Rejeitada"}), "Pendente"),
          em(resumo, "nome_emitente", "Emitente", 2),
          em(resumo, "cnpj_emitente", "CNPJ do emitente"),
          moeda("valor_nfe", "Valor da NF-e (R$)", resumo),
          data("data_emissao_nfe", "Emissão da NF-e", resumo),
          lido(geral("protocolo", "Protocolo")),
          lido(geral("mensagem_retorno", "Retorno da SEFAZ", 2)),
      },
      .colunas = {"chave", "tipo_evento", "data_evento", "nome_emitente", "valor_nfe", "status"},
      .campo_rotulo = "chave",
      .campo_numero = std::nullopt,
      .acoes = {{.chave = "transmitir", .rotulo = "Marcar transmitida", .status_destino = "Transmitida",
                 .de = {"Pendente"}}},
      .campos_busca = {"chave", "nome_emitente", "cnpj_emitente"},
  };
}

}  // namespace

// Builds the whole list anew on each call and hands it over by value, so callers may change their
// copy. The function shares its name with the namespace quelta::documentos_fiscais; the hook in
// nfse() still reaches the namespace, because a name followed by :: is looked up without
// considering functions. It reads lists initialised at program start, so it must not be called
// while another file's globals are still being initialised.
std::vector<Documento> documentos_fiscais() {
  return {notas_entrada(), notas_saida(), nfse(), cte(), manifestacoes()};
}

}  // namespace quelta::documento_service

namespace quelta::documentos_fiscais::detail {

namespace {
// A null column counts as zero, so a draft with only some amounts filled in can still be
// calculated.
Decimal ou_zero(const database::Registro& r, std::string_view coluna) {
  return r.decimal_ou_nulo(coluna).value_or(Decimal::de_inteiro(0));
}
}  // namespace

// Never reads the three columns it writes, so running it again on the same record gives the same
// result. Example: services 1000.00, deductions 100.00 and discount 50.00 give a base of 850.00;
// at 5% the ISS is 42.50. With PIS 5.50, COFINS 25.50 and the ISS withheld, the withholdings are
// 73.50 and the net is 776.50.
void calcular_nfse(database::Registro& n) {
  const Decimal zero = Decimal::de_inteiro(0);
  Decimal base = ou_zero(n, "valor_servicos") - ou_zero(n, "valor_deducoes") - ou_zero(n, "desconto_incondicionado");
  // Deductions larger than the service would make the tax negative: 100.00 less 150.00 gives
  // -50.00, which becomes 0, and the ISS is then 0 as well.
  if (base < zero) base = zero;
  // Rounded before the ISS is computed, so the tax always follows from the base that is stored and
  // shown.
  base = base.quantizar(2);
  // ÷ 100 como × 0,01: exato, sem divisão.
  const Decimal iss = (base * ou_zero(n, "aliquota_iss") * Decimal::de_texto("0.01")).quantizar(2);
  // The federal amounts are taken as entered, not computed from the base, and are subtracted in
  // full whatever iss_retido says.
  Decimal retencoes = zero;
  for (const char* c : {"valor_pis", "valor_cofins", "valor_inss", "valor_ir", "valor_csll"}) retencoes += ou_zero(n, c);
  // Only a stored boolean true counts as withheld; null, or a value of another type, makes get_if
  // return a null pointer and leaves the ISS out. The value is kept in a local because get_if
  // needs an address that stays valid.
  const Valor retido = n.valor("iss_retido");
  if (const bool* b = std::get_if<bool>(&retido); b && *b) retencoes += iss;
  // The ISS is recorded even when it is not withheld; it just does not reduce the net, which in
  // the example above would be 819.00. The net starts from the base and not from valor_servicos,
  // so deductions and discount lower it too.
  n.definir("base_calculo", base);
  n.definir("valor_iss", iss);
  n.definir("valor_liquido", (base - retencoes).quantizar(2));
}

}  // namespace quelta::documentos_fiscais::detail
