// Entradas dos documentos comerciais: pedidos, orçamentos, ordens de serviço e ordens de
// faturamento. As ações só mudam o status; "Converter" marca o pedido ou orçamento como
// convertido em nota e não cria nota nenhuma. A agenda e o rascunho de NFS-e das ordens de
// serviço são ganchos da área dos serviços (ordem_servico_ganchos).
#include "core/services/documentos_areas.hpp"
#include "core/services/servicos/ordem_servico_ganchos.hpp"

namespace quelta::documento_service {

namespace {

// Uses each name as both stored value and label. Where the two differ, as in the item type of
// service orders, the option pairs are written out instead.
std::vector<Opcao> simples(std::initializer_list<const char*> nomes) {
  std::vector<Opcao> o;
  for (const char* n : nomes) o.push_back({n, n});
  return o;
}

// Builds a std::string first so that the Valor holds its string alternative, the one the startup
// check looks for in select defaults.
Valor txt(const char* s) { return Valor(std::string(s)); }

// These shared fields are copied into each entry that names them, so a change here reaches all of
// those documents. They are namespace-scope objects built during static initialisation: calling
// documentos() from a static initialiser in another source file could read them before they exist.
const Campo NUMERO{.nome = "numero", .rotulo = "Número", .tipo = "inteiro", .somente_leitura = true};
const Campo EMISSAO{.nome = "data_emissao", .rotulo = "Emissão", .tipo = "data"};
const Campo VALIDADE{.nome = "data_validade", .rotulo = "Validade", .tipo = "data"};
const Campo CLIENTE{.nome = "cliente_id", .rotulo = "Cliente", .tipo = "referencia",
                    .referencia = "pessoas:cliente", .largura = 2};
const Campo CLIENTE_NOME{.nome = "cliente_nome", .rotulo = "Cliente (sem cadastro)", .largura = 2};
const Campo CLIENTE_DOCUMENTO{.nome = "cliente_documento", .rotulo = "CPF/CNPJ"};
const Campo VENDEDOR{.nome = "vendedor_id", .rotulo = "Vendedor", .tipo = "referencia",
                     .referencia = "pessoas:vendedor"};
// Left editable because it is what the user types; the subtotal and total below are read-only
// results.
const Campo DESCONTO_TOTAL{.nome = "desconto", .rotulo = "Desconto no total (R$)", .tipo = "moeda"};
// The names "sub_total", "desconto" and "total" match the defaults of Totais, which is why
// pedidos, orcamentos and ordens_servico can use a plain Totais{}. Renaming one of these fields
// means naming the new column in Totais as well.
const Campo SUBTOTAL{.nome = "sub_total", .rotulo = "Subtotal", .tipo = "moeda", .somente_leitura = true};
const Campo TOTAL{.nome = "total", .rotulo = "Total", .tipo = "moeda", .somente_leitura = true};

// The field is read-only because status moves through actions, not through the form. The default
// given here must be one of the options, and so must the default of the table column; the startup
// check tests both. Changing an option's text also means changing the actions that name it in `de`
// or `status_destino`.
Campo status(std::initializer_list<const char*> opcoes, const char* padrao, const char* nome = "status",
             const char* rotulo = "Status") {
  return {.nome = nome, .rotulo = rotulo, .tipo = "select", .opcoes = simples(opcoes), .padrao = txt(padrao),
          .somente_leitura = true};
}

Campo area_texto(const char* nome, const char* rotulo, const char* secao = "Geral") {
  return {.nome = nome, .rotulo = rotulo, .tipo = "textarea", .secao = secao, .largura = 2};
}

// Sets no type, so these fields keep the default one of Campo; only the section is fixed here.
Campo comercial(const char* nome, const char* rotulo, int largura = 1) {
  return {.nome = nome, .rotulo = rotulo, .secao = "Condições comerciais", .largura = largura};
}

// A grade de pedidos e orçamentos.
const std::vector<Campo> ITENS_VENDA = {
    {.nome = "produto_id", .rotulo = "Produto", .tipo = "referencia", .referencia = "produtos"},
    {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
    {.nome = "unidade", .rotulo = "Un", .padrao = txt("UN")},
    {.nome = "quantidade", .rotulo = "Qtd", .tipo = "decimal", .padrao = txt("1")},
    {.nome = "preco_unitario", .rotulo = "Preço unit.", .tipo = "moeda"},
    {.nome = "desconto", .rotulo = "Desconto", .tipo = "moeda"},
};
// Shared by pedidos and orcamentos, so each name must be a header field in both; the startup check
// reports a list column that has no field.
const std::vector<std::string> COLUNAS_VENDA = {"numero", "data_emissao", "cliente_id", "status", "total"};
// "total" has no field in ITENS_VENDA. It is accepted because it equals Totais::item_total, so an
// entry using these columns must also have totals.
const std::vector<std::string> COLUNAS_ITEM_VENDA = {"descricao", "unidade", "quantidade",
                                                     "preco_unitario", "desconto", "total"};

// Aberto leads to Convertido or Cancelado, and "reabrir" brings either of them back to Aberto. To
// go from Convertido to Cancelado an order therefore has to be reopened first. No action names an
// effect, so none of them moves stock.
Documento pedidos() {
  // Designated initialisers must follow the declaration order of Documento, so a new member goes
  // in its place and not at the end. Members left out keep their defaults: here numbering and
  // label use "numero", the status is in "status", and a grid row without "descricao" is
  // discarded.
  return {
      .chave = "pedidos",
      .modelo = "pedidos",
      .modelo_item = "itens_pedido",
      .fk_item = "pedido_id",
      .titulo = "Pedidos",
      .singular = "Pedido",
      .campos = {NUMERO, EMISSAO, VALIDADE, status({"Aberto", "Convertido", "Cancelado"}, "Aberto"),
                 CLIENTE, CLIENTE_NOME, CLIENTE_DOCUMENTO, VENDEDOR, DESCONTO_TOTAL, SUBTOTAL, TOTAL,
                 area_texto("observacao", "Observação")},
      .campos_item = ITENS_VENDA,
      .colunas = COLUNAS_VENDA,
      .colunas_item = COLUNAS_ITEM_VENDA,
      .totais = Totais{},
      .acoes = {
          {.chave = "converter", .rotulo = "Converter", .status_destino = "Convertido", .de = {"Aberto"},
           .confirmar = "Marcar este pedido como convertido em nota?"},
          {.chave = "cancelar", .rotulo = "Cancelar", .status_destino = "Cancelado", .de = {"Aberto"},
           .confirmar = "Cancelar este pedido?"},
          {.chave = "reabrir", .rotulo = "Reabrir", .status_destino = "Aberto", .de = {"Convertido", "Cancelado"}},
      },
      .campos_busca = {"cliente_nome", "observacao"},
  };
}

// A quotation can be approved or refused straight from Rascunho or after Enviado, but converted
// only from Aprovado. "cancelar" has no `de`, so it is accepted from any status, Convertido and
// Recusado included. There is no reopening: no action leads back to Rascunho, and from Recusado
// the one way on is Cancelado.
Documento orcamentos() {
  return {
      .chave = "orcamentos",
      .modelo = "orcamentos",
      .modelo_item = "itens_orcamento",
      .fk_item = "orcamento_id",
      .titulo = "Orçamentos",
      .singular = "Orçamento",
      .campos = {NUMERO, EMISSAO, VALIDADE,
                 status({"Rascunho", "Enviado", "Aprovado", "Recusado", "Convertido", "Cancelado"}, "Rascunho"),
                 CLIENTE, CLIENTE_NOME, CLIENTE_DOCUMENTO,
                 {.nome = "cliente_email", .rotulo = "E-mail"},
                 {.nome = "cliente_telefone", .rotulo = "Telefone"},
                 VENDEDOR,
                 comercial("condicoes_pagamento", "Condições de pagamento", 2),
                 comercial("forma_pagamento", "Forma de pagamento"),
                 comercial("prazo_entrega", "Prazo de entrega"),
                 DESCONTO_TOTAL, SUBTOTAL, TOTAL,
                 area_texto("introducao", "Introdução", "Texto do orçamento"),
                 area_texto("observacao", "Observação", "Texto do orçamento"),
                 area_texto("conclusao", "Conclusão", "Texto do orçamento")},
      .campos_item = ITENS_VENDA,
      .colunas = COLUNAS_VENDA,
      .colunas_item = COLUNAS_ITEM_VENDA,
      .totais = Totais{},
      .acoes = {
          {.chave = "enviar", .rotulo = "Marcar como enviado", .status_destino = "Enviado", .de = {"Rascunho"}},
          {.chave = "aprovar", .rotulo = "Aprovar", .status_destino = "Aprovado", .de = {"Rascunho", "Enviado"}},
          {.chave = "recusar", .rotulo = "Recusar", .status_destino = "Recusado", .de = {"Rascunho", "Enviado"}},
          {.chave = "converter", .rotulo = "Converter", .status_destino = "Convertido", .de = {"Aprovado"},
           .confirmar = "Marcar este orçamento como convertido em nota?"},
          {.chave = "cancelar", .rotulo = "Cancelar", .status_destino = "Cancelado",
           .confirmar = "Cancelar este orçamento?"},
      },
      .campos_busca = {"cliente_nome", "observacao"},
  };
}

// The normal path is Orcamento, Aberta, Finalizada, Faturada, one step per action, while
// "cancelar" is accepted from any situation. The form default is Aberta, and no action leads to
// Orcamento. The status column is "situacao", which is why it is given in campo_status and again
// in each action; an action without it would fall back to "status". In the grid the stored item
// types are "Servico" and "Peca", without accents, and the default must use that form.
Documento ordens_servico() {
  // Shared by the four fields of this section, so that they carry exactly the same section name.
  const char* const atendimento = "Atendimento";
  // Held in a local variable, unlike the other entries, because the hooks are attached after the
  // data is filled in.
  Documento d{
      .chave = "ordens_servico",
      .modelo = "ordens_servico",
      .modelo_item = "itens_ordem_servico",
      .fk_item = "ordem_servico_id",
      .titulo = "Ordens de Serviço",
      .singular = "Ordem de Serviço",
      .campos = {NUMERO,
                 status({"Orcamento", "Aberta", "Finalizada", "Cancelada", "Faturada"}, "Aberta", "situacao", "Situação"),
                 CLIENTE,
                 {.nome = "tecnico_id", .rotulo = "Técnico", .tipo = "referencia", .referencia = "pessoas:tecnico"},
                 {.nome = "data_abertura", .rotulo = "Abertura", .tipo = "data"},
                 {.nome = "data_previsao", .rotulo = "Previsão", .tipo = "data"},
                 {.nome = "data_conclusao", .rotulo = "Conclusão", .tipo = "data"},
                 {.nome = "garantia_dias", .rotulo = "Garantia (dias)", .tipo = "inteiro", .minimo = 0, .maximo = 3650},
                 {.nome = "tipo_os_id", .rotulo = "Tipo de serviço", .tipo = "referencia", .obrigatorio = true,
                  .referencia = "tipos_ordem_servico", .secao = atendimento, .largura = 2},
                 {.nome = "campos_extra", .rotulo = "Campos extras", .secao = atendimento, .largura = 2},
                 {.nome = "etapa_atual", .rotulo = "Etapa atual", .secao = atendimento, .largura = 2},
                 {.nome = "servico_fiscal_id", .rotulo = "Serviço (NFS-e)", .tipo = "referencia",
                  .referencia = "servicos", .secao = atendimento, .largura = 2},
                 DESCONTO_TOTAL, SUBTOTAL, TOTAL,
                 area_texto("observacoes", "Observações")},
      .campos_item = {
          {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
           .opcoes = {{"Servico", "Serviço"}, {"Peca", "Peça"}}, .padrao = txt("Servico")},
          {.nome = "produto_id", .rotulo = "Produto / peça", .tipo = "referencia", .referencia = "produtos"},
          {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
          {.nome = "quantidade", .rotulo = "Qtd", .tipo = "decimal", .padrao = txt("1")},
          {.nome = "preco_unitario", .rotulo = "Valor unit.", .tipo = "moeda"},
          {.nome = "desconto", .rotulo = "Desconto", .tipo = "moeda"},
      },
      .colunas = {"numero", "data_abertura", "cliente_id", "tipo_os_id", "etapa_atual", "situacao", "total"},
      .colunas_item = {"tipo", "descricao", "quantidade", "preco_unitario", "desconto", "total"},
      .campo_status = "situacao",
      .totais = Totais{},
      .acoes = {
          {.chave = "abrir", .rotulo = "Abrir", .status_destino = "Aberta", .campo_status = "situacao",
           .de = {"Orcamento"}},
          {.chave = "finalizar", .rotulo = "Finalizar", .status_destino = "Finalizada", .campo_status = "situacao",
           .de = {"Aberta"}},
          {.chave = "faturar", .rotulo = "Faturar", .status_destino = "Faturada", .campo_status = "situacao",
           .de = {"Finalizada"}},
          {.chave = "cancelar", .rotulo = "Cancelar", .status_destino = "Cancelada", .campo_status = "situacao",
           .confirmar = "Cancelar esta ordem de serviço?"},
      },
      // Só os campos extras: a placa ou o número de série digitados num campo do tipo acham a ordem.
      .campos_busca = {"campos_extra"},
  };
  // The literal above sets no hooks, so the schedule and NFS-e draft behaviour depends on this
  // call. It comes last so that ligar receives the complete entry; assigning d again afterwards
  // would discard what it attached.
  ordem_servico_ganchos::ligar(d);
  return d;
}

// Billing orders advance strictly one step at a time: Rascunho, Emitida, Transmitida, Enviada.
// Transmitting a Rascunho is refused, because "transmitir" lists only Emitida as its origin.
// "cancelar" has no origin list and is accepted from any status.
Documento ordens_faturamento() {
  // These documents have no number, so campo_numero is cleared and the label is "competencia";
  // leaving either at its default would make the startup check look for a "numero" column. Totals
  // go to "valor_total", with the subtotal and document discount switched off so that neither
  // column is required. The item "total" column is shown without a grid field, as in the sales
  // grids.
  return {
      .chave = "ordens_faturamento",
      .modelo = "ordens_faturamento",
      .modelo_item = "itens_ordem_faturamento",
      .fk_item = "ordem_id",
      .titulo = "Ordens de Faturamento",
      .singular = "Ordem",
      .campos = {{.nome = "contrato_id", .rotulo = "Contrato", .tipo = "referencia", .obrigatorio = true,
                  .referencia = "contratos", .largura = 2},
                 {.nome = "competencia", .rotulo = "Competência", .tipo = "data", .obrigatorio = true},
                 status({"Rascunho", "Emitida", "Transmitida", "Enviada", "Cancelada"}, "Rascunho"),
                 {.nome = "valor_total", .rotulo = "Valor total", .tipo = "moeda", .somente_leitura = true},
                 {.nome = "transmitida_em", .rotulo = "Transmitida em", .tipo = "data", .somente_leitura = true},
                 {.nome = "email_enviado_em", .rotulo = "E-mail enviado em", .tipo = "data", .somente_leitura = true},
                 area_texto("observacao", "Observação")},
      .campos_item = {
          {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
          {.nome = "quantidade", .rotulo = "Qtd", .tipo = "decimal", .padrao = txt("1")},
          {.nome = "preco_unitario", .rotulo = "Preço unit.", .tipo = "moeda"},
      },
      .colunas = {"competencia", "contrato_id", "valor_total", "status"},
      .colunas_item = {"descricao", "quantidade", "preco_unitario", "total"},
      .campo_rotulo = "competencia",
      .campo_numero = std::nullopt,
      .totais = Totais{.doc_subtotal = std::nullopt, .doc_desconto = std::nullopt, .doc_total = "valor_total"},
      .acoes = {
          {.chave = "emitir", .rotulo = "Marcar emitida", .status_destino = "Emitida", .de = {"Rascunho"}},
          {.chave = "transmitir", .rotulo = "Marcar transmitida", .status_destino = "Transmitida", .de = {"Emitida"}},
          {.chave = "enviar", .rotulo = "Marcar e-mail enviado", .status_destino = "Enviada", .de = {"Transmitida"}},
          {.chave = "cancelar", .rotulo = "Cancelar", .status_destino = "Cancelada",
           .confirmar = "Cancelar esta ordem?"},
      },
      .campos_busca = {"observacao"},
  };
}

}  // namespace

// An entry function takes effect only if it is called here; this order is also the order of the
// entries in the catalogue, where this area comes first. The entries are built anew on each call
// and copied once out of the braced list, a cost paid a single time when reached through
// documentos().
std::vector<Documento> documentos_comerciais() {
  return {pedidos(), orcamentos(), ordens_servico(), ordens_faturamento()};
}

}  // namespace quelta::documento_service
