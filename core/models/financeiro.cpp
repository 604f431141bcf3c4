// Tabelas do financeiro: plano de contas, contas de caixa e banco, títulos a pagar e a receber,
// as suas parcelas e as baixas (liquidações) de cada parcela.
//
// Colunas que apontam para as notas de entrada e de saída e para os boletos (estes ainda fora do
// catálogo) ficam como inteiros indexados sem chave estrangeira declarada.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

namespace {
// Money column that is required and starts at 0, so a row that omits it holds zero instead of null
// and can be added up directly. A value that must be able to stay unknown should not use this
// helper.
Coluna dinheiro(const char* nome) { return decimal(nome, 18, 2).obrigatoria().com_padrao(dec(0)); }
Coluna ativo() { return booleano("ativo").obrigatoria().com_padrao(VERDADEIRO); }
}  // namespace

// Tables are pushed in dependency order: titles after the chart of accounts, instalments after
// titles, payments after both instalments and contas_caixa.
std::vector<Tabela> tabelas_financeiro() {
  std::vector<Tabela> t;
  // plano_conta_pai_id refers to this same table; a null value marks an account with no parent,
  // and the tree can have any depth. codigo is indexed but not declared unique.
  t.push_back(entidade("planos_conta", {
      texto("codigo", 20).obrigatoria().indexada(),
      texto("nome", 120).obrigatoria(),
      texto("descricao", 300),
      texto("tipo", 8).obrigatoria().com_padrao(txt("Despesa")),
      inteiro("plano_conta_pai_id").referencia_a("planos_conta"),
      booleano("aceita_lancamentos").obrigatoria().com_padrao(VERDADEIRO),
      ativo(),
  }));
  // banco, agencia and conta are optional, so a plain cash box and a bank account fit the same
  // table, told apart by tipo.
  t.push_back(entidade("contas_caixa", {
      texto("nome", 80).obrigatoria(),
      texto("tipo", 10).obrigatoria().com_padrao(txt("Caixa")),
      texto("banco", 60),
      texto("agencia", 12),
      texto("conta", 20),
      dinheiro("saldo_inicial"),
      ativo(),
  }));
  // tipo has no default, unlike in the two tables above, so each title must state it when created.
  // The links to contracts, notes and sales are all optional, which lets a title be entered by
  // hand.
  t.push_back(entidade("titulos_financeiros", {
      texto("tipo", 8).obrigatoria().indexada(),
      texto("descricao", 200).obrigatoria(),
      texto("documento", 40),
      inteiro("pessoa_id").referencia_a("pessoas"),
      inteiro("plano_conta_id").referencia_a("planos_conta"),
      inteiro("contrato_id").referencia_a("contratos"),
      inteiro("nota_entrada_id").indexada(),
      inteiro("nota_saida_id").indexada(),
      inteiro("venda_id").referencia_a("vendas"),
      instante("data_emissao").obrigatoria().padrao_agora(),
      instante("data_competencia"),
      dinheiro("valor_total"),
      texto("status", 12).obrigatoria().com_padrao(txt("Aberto")),
      texto("observacoes", 1000),
      ativo(),
  }));
  // Two columns refer to titulos_financeiros: titulo_id is the required owner,
  // titulo_renegociacao_id an optional second title. A join that wants the instalments of a title
  // must use titulo_id.
  t.push_back(entidade("parcelas_financeiras", {
      inteiro("titulo_id").obrigatoria().indexada().referencia_a("titulos_financeiros"),
      inteiro("numero").obrigatoria().com_padrao(Valor(int64_t{1})),
      instante("data_vencimento").obrigatoria().padrao_agora().indexada(),
      dinheiro("valor"),
      texto("forma_pagamento", 20).obrigatoria().com_padrao(txt("Dinheiro")),
      texto("status", 12).obrigatoria().com_padrao(txt("Aberta")),
      inteiro("boleto_id").indexada(),
      inteiro("titulo_renegociacao_id").referencia_a("titulos_financeiros"),
      texto("observacoes", 500),
      ativo(),
  }));
  // parcela_id is indexed but not unique, so one instalment can take several payments: a valor of
  // 100 may be settled by rows with valor_principal 60 and 40. Interest, fine and discount stay in
  // their own columns, apart from the principal. data_pagamento defaults to the current moment, so
  // a payment made earlier must set it.
  t.push_back(entidade("liquidacoes_parcela", {
      inteiro("parcela_id").obrigatoria().indexada().referencia_a("parcelas_financeiras"),
      instante("data_pagamento").obrigatoria().padrao_agora().indexada(),
      dinheiro("valor_principal"),
      dinheiro("juros"),
      dinheiro("multa"),
      dinheiro("desconto"),
      texto("forma_pagamento", 20).obrigatoria().com_padrao(txt("Dinheiro")),
      inteiro("conta_caixa_id").indexada().referencia_a("contas_caixa"),
      booleano("conciliado").obrigatoria().com_padrao(FALSO),
      instante("data_conciliacao"),
      texto("observacoes", 500),
      ativo(),
  }));
  return t;
}

}  // namespace quelta::modelos
