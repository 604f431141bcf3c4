// Tabelas dos documentos comerciais: pedidos, orçamentos, ordens de serviço e ordens de
// faturamento, cada um com os seus itens, e as vendas que o ponto de venda grava (esta retaguarda
// só as lê). Os tipos de ordem de serviço são da área dos serviços (core/models/servicos.cpp).
//
// Algumas colunas apontam para tabelas que não têm chave estrangeira declarada (promoções, cujas
// linhas o ponto de venda grava nas vendas; boletos; a NFS-e da ordem de faturamento): ficam como inteiros,
// como o ordem_servico_id dos compromissos (o catálogo recusa referência desconhecida).
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

namespace {

// Builds a fresh set of columns on each call and returns it by value, so pedidos, orcamentos and
// ordens_servico get their own copies in the same order. The three are required and start at 0, so
// a header can be stored before its items and sums need no null handling. vendas spells out the
// same three columns itself and does not follow a change made here.
std::vector<Coluna> totais() {
  return {decimal("sub_total", 18, 2).obrigatoria().com_padrao(dec(0)),
          decimal("desconto", 18, 2).obrigatoria().com_padrao(dec(0)),
          decimal("total", 18, 2).obrigatoria().com_padrao(dec(0))};
}

// Itens de pedido e de orçamento: o mesmo desenho, com o dono e, no orçamento, o percentual de
// desconto guardado junto (os totais usam o valor em `desconto`).
Tabela itens_venda(std::string nome, std::string dono, std::string tabela_dono, bool percentual) {
  // dono is the column and tabela_dono the table it refers to, as in "pedido_id" and "pedidos";
  // both are strings, so swapping them still compiles. produto_id is optional, so a line may stand
  // on its required descricao alone. An omitted quantidade counts as 1, while an omitted price is
  // 0.
  std::vector<Coluna> c = {
      inteiro(dono).obrigatoria().indexada().referencia_a(tabela_dono),
      inteiro("produto_id").referencia_a("produtos"),
      inteiro("sequencia").obrigatoria().com_padrao(num(0)),
      texto("descricao", 200).obrigatoria(),
      texto("unidade", 6).com_padrao(txt("UN")),
      texto("codigo_barras", 20),
      decimal("quantidade", 12, 3).obrigatoria().com_padrao(dec(1)),
      decimal("preco_unitario", 18, 2).obrigatoria().com_padrao(dec(0)),
  };
  // Pushed here, before desconto, the percentage lands between preco_unitario and desconto. With
  // true the list ends with 12 columns, with false 11; the rest is identical, so a change to the
  // shared columns reaches both item tables.
  if (percentual) c.push_back(decimal("perc_desconto", 7, 4).obrigatoria().com_padrao(dec(0)));
  c.push_back(decimal("desconto", 18, 2).obrigatoria().com_padrao(dec(0)));
  c.push_back(decimal("total", 18, 2).obrigatoria().com_padrao(dec(0)));
  c.push_back(texto("observacao", 300));
  // Both arguments are handed over by move, which is allowed only because nome and c are not read
  // again after this line.
  return entidade(std::move(nome), std::move(c));
}

// Takes a by value and appends to that copy, so the caller's list is untouched, and passing the
// same list twice does not invalidate the range being inserted. Order is kept: everything in a,
// then everything in b. Braced column lists convert to either parameter, which is what the nested
// calls below rely on.
std::vector<Coluna> juntar(std::vector<Coluna> a, const std::vector<Coluna>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

// Among the tables built here, a reference points either to the table itself or to one pushed
// earlier: vendas comes before pedidos, and each header before its items. Keep that order when
// adding a table.
std::vector<Tabela> tabelas_documentos_comerciais() {
  std::vector<Tabela> t;

  // venda_origem_id aponta para a própria tabela (devolução ou troca de uma venda).
  t.push_back(entidade("vendas", {
      inteiro("numero").obrigatoria().indexada(),
      instante("data").obrigatoria().padrao_agora(),
      decimal("sub_total", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("desconto", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("total", 18, 2).obrigatoria().com_padrao(dec(0)),
      texto("forma_pagamento", 40).obrigatoria().com_padrao(txt("Dinheiro")),
      texto("status", 20).obrigatoria().com_padrao(txt("Finalizada")),
      inteiro("caixa_sessao_id").indexada().referencia_a("caixa_sessoes"),
      inteiro("cliente_id").referencia_a("pessoas"),
      texto("cpf_cnpj_consumidor", 14),
      inteiro("pontos_gerados").obrigatoria().com_padrao(num(0)),
      inteiro("nota_saida_id").indexada(),
      texto("chave_nfce", 44).indexada(),
      texto("tipo", 12).obrigatoria().com_padrao(txt("Venda")),
      inteiro("venda_origem_id").indexada().referencia_a("vendas"),
  }));
  // quantidade, preco_unitario and total have no default, unlike the other item tables, so whoever
  // writes the line must supply them. desconto has a default of 0 but is not required, so a reader
  // must still accept null.
  t.push_back(entidade("venda_itens", {
      inteiro("venda_id").obrigatoria().indexada().referencia_a("vendas"),
      inteiro("produto_id").obrigatoria().referencia_a("produtos"),
      texto("descricao", 200).obrigatoria(),
      decimal("quantidade", 12, 3).obrigatoria(),
      decimal("preco_unitario", 18, 2).obrigatoria(),
      decimal("desconto", 18, 2).com_padrao(dec(0)),
      decimal("total", 18, 2).obrigatoria(),
      inteiro("promocao_id"),
      texto("promocao_descricao", 150),
  }));

  // The inner juntar puts the totals before the closing columns and the outer one puts the
  // identification in front: 8 + 3 + 3 gives 14 columns. cliente_nome and cliente_documento sit
  // beside an optional cliente_id, so an order can name a customer who has no row in pessoas.
  // venda_id is also optional, so an order can exist without a sale.
  t.push_back(entidade("pedidos", juntar({
      inteiro("numero").obrigatoria().indexada(),
      instante("data_emissao").obrigatoria().padrao_agora(),
      instante("data_validade"),
      texto("status", 12).obrigatoria().com_padrao(txt("Aberto")),
      inteiro("cliente_id").referencia_a("pessoas"),
      texto("cliente_nome", 150),
      texto("cliente_documento", 14),
      inteiro("vendedor_id").referencia_a("pessoas"),
  }, juntar(totais(), {
      texto("observacao", 1000),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
      inteiro("venda_id").referencia_a("vendas"),
  }))));
  t.push_back(itens_venda("itens_pedido", "pedido_id", "pedidos", false));

  // orcamento_origem_id points back to this same table and may be null, so a quotation need not
  // derive from another one. Here observacao comes before the totals, while in pedidos it comes
  // after them; only ativo follows the sums.
  t.push_back(entidade("orcamentos", juntar({
      inteiro("numero").obrigatoria().indexada(),
      instante("data_emissao").obrigatoria().padrao_agora(),
      instante("data_validade"),
      texto("status", 12).obrigatoria().com_padrao(txt("Rascunho")),
      inteiro("orcamento_origem_id").referencia_a("orcamentos"),
      inteiro("cliente_id").referencia_a("pessoas"),
      texto("cliente_nome", 150),
      texto("cliente_documento", 14),
      texto("cliente_email", 150),
      texto("cliente_telefone", 20),
      inteiro("vendedor_id").referencia_a("pessoas"),
      texto("condicoes_pagamento", 200),
      texto("forma_pagamento", 40),
      texto("prazo_entrega", 100),
      texto("introducao", 2000),
      texto("observacao", 2000),
      texto("conclusao", 2000),
  }, juntar(totais(), {
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }))));
  t.push_back(itens_venda("itens_orcamento", "orcamento_id", "orcamentos", true));

  // The state column is called situacao here, not status as in the other headers of this group, so
  // a query shared between them must allow for it. cliente_id and tecnico_id both refer to pessoas
  // and can be null independently.
  t.push_back(entidade("ordens_servico", juntar({
      inteiro("numero").obrigatoria().indexada(),
      texto("situacao", 12).obrigatoria().com_padrao(txt("Aberta")),
      inteiro("cliente_id").referencia_a("pessoas"),
      inteiro("tecnico_id").referencia_a("pessoas"),
      inteiro("tipo_os_id").referencia_a("tipos_ordem_servico"),
      texto("campos_extra", 2000),
      texto("etapa_atual", 60),
      inteiro("servico_fiscal_id").referencia_a("servicos"),
      texto("equipamento", 150),
      texto("numero_serie", 60),
      texto("marca_modelo", 100),
      texto("acessorios", 500),
      instante("data_abertura").obrigatoria().padrao_agora(),
      instante("data_previsao"),
      instante("data_conclusao"),
      texto("defeito_relatado", 1000),
      texto("defeito_constatado", 1000),
      texto("solucao", 1000),
      texto("observacoes", 1000),
      inteiro("garantia_dias").obrigatoria().com_padrao(num(0)),
  }, juntar(totais(), {
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }))));
  // Not built with itens_venda: these lines carry tipo and have no unidade, codigo_barras or
  // observacao. An omitted tipo means "Servico", so a product line must set it as well as
  // produto_id, which is optional.
  t.push_back(entidade("itens_ordem_servico", {
      inteiro("ordem_servico_id").obrigatoria().indexada().referencia_a("ordens_servico"),
      texto("tipo", 8).obrigatoria().com_padrao(txt("Servico")),
      inteiro("produto_id").referencia_a("produtos"),
      inteiro("sequencia").obrigatoria().com_padrao(num(0)),
      texto("descricao", 200).obrigatoria(),
      decimal("quantidade", 12, 3).obrigatoria().com_padrao(dec(1)),
      decimal("preco_unitario", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("desconto", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("total", 18, 2).obrigatoria().com_padrao(dec(0)),
  }));

  // nfse_id e boleto_id ficam sem chave estrangeira até as tabelas da NFS-e e dos boletos entrarem.
  t.push_back(entidade("ordens_faturamento", {
      inteiro("contrato_id").obrigatoria().indexada().referencia_a("contratos"),
      instante("competencia").obrigatoria().padrao_agora(),
      decimal("valor_total", 18, 2).obrigatoria().com_padrao(dec(0)),
      texto("observacao", 1000),
      texto("status", 12).obrigatoria().com_padrao(txt("Rascunho")),
      inteiro("nfse_id"),
      instante("transmitida_em"),
      instante("email_enviado_em"),
      inteiro("boleto_id"),
      instante("boleto_gerado_em"),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));
  // An omitted quantidade is 0 here, not 1 as in the other lines with a default, so a line saved
  // without it bills nothing by multiplication. There is no desconto column, and item_contrato_id
  // may be null for a line with no contract item behind it.
  t.push_back(entidade("itens_ordem_faturamento", {
      inteiro("ordem_id").obrigatoria().indexada().referencia_a("ordens_faturamento"),
      inteiro("item_contrato_id").referencia_a("itens_contrato"),
      texto("descricao", 200).com_padrao(txt("")),
      decimal("quantidade", 12, 3).obrigatoria().com_padrao(dec(0)),
      decimal("preco_unitario", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("total", 18, 2).obrigatoria().com_padrao(dec(0)),
  }));

  return t;
}

}  // namespace quelta::modelos
