// Tabelas dos cadastros básicos: serviços, compromissos, tarefas, contratos com os seus itens,
// tarefas de faturamento, meios e condições de pagamento. As categorias de produto estão com os
// produtos.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

// Every table here goes through entidade(), which puts the seven base columns first, so the first
// column listed below sits at position 7. A vector filled with push_back keeps each declaration
// separate. The order of the calls only breaks ties: contratos points at pessoas, which
// tabelas_pessoas() declares, and the catalogue still places pessoas before it. A reference is the
// plain name of a table, so renaming one means changing each referencia_a() that uses it.
std::vector<Tabela> tabelas_cadastros_base() {
  std::vector<Tabela> t;

  // The tax codes accept null, so a service can be stored before they are known, while the price
  // and the ISS rate are required and start at zero. decimal(7, 4) leaves three digits before the
  // point and four after it. contratos.servico_id points here.
  t.push_back(entidade("servicos", {
      texto("codigo", 30).obrigatoria(),
      texto("descricao", 200).obrigatoria(),
      texto("descricao_complementar", 1000),
      texto("item_lista_servico", 10),
      texto("codigo_tributacao_municipio", 20),
      texto("cnae_servico", 10),
      decimal("valor_padrao", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("aliquota_iss", 7, 4).obrigatoria().com_padrao(dec(0)),
      booleano("iss_retido_padrao").obrigatoria().com_padrao(FALSO),
      inteiro("exigibilidade").obrigatoria().com_padrao(num(1)),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // ordem_servico_id aponta para a ordem de serviço que gerou o compromisso; a tabela das ordens
  // é de outra área e a referência fica sem chave estrangeira declarada até ela entrar no
  // catálogo (o catálogo recusa referência a tabela que não conhece).
  t.push_back(entidade("compromissos", {
      texto("titulo", 150).obrigatoria(),
      texto("descricao", 1000),
      texto("categoria", 20).obrigatoria().com_padrao(txt("Geral")),
      texto("orgao", 80),
      instante("data_vencimento").obrigatoria().padrao_agora(),
      texto("recorrencia", 12).obrigatoria().com_padrao(txt("Nenhuma")),
      decimal("valor", 18, 2),
      inteiro("dias_antecedencia_alerta").obrigatoria().com_padrao(num(5)),
      booleano("concluido").obrigatoria().com_padrao(FALSO),
      instante("data_conclusao"),
      texto("observacao", 1000),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
      inteiro("ordem_servico_id").indexada(),
  }));

  // Unlike compromissos, a task holds no due date: it stores a day and an interval in months, both
  // starting at 1. concluida and data_conclusao are separate columns that the schema does not tie
  // together, so code that changes one has to set or clear the other.
  t.push_back(entidade("tarefas", {
      texto("titulo", 150).obrigatoria(),
      texto("descricao", 1000),
      texto("categoria", 20).obrigatoria().com_padrao(txt("Geral")),
      texto("modelo", 6).obrigatoria().com_padrao(txt("NFe")),
      texto("responsavel", 80),
      inteiro("dia_execucao").obrigatoria().com_padrao(num(1)),
      inteiro("intervalo_meses").obrigatoria().com_padrao(num(1)),
      decimal("valor", 18, 2),
      inteiro("dias_antecedencia_alerta").obrigatoria().com_padrao(num(3)),
      booleano("concluida").obrigatoria().com_padrao(FALSO),
      instante("data_conclusao"),
      texto("observacao", 1000),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // pessoa_id is required but servico_id is not, so a contract can exist without a service.
  // aliquota_iss_override has no default on purpose of meaning: null says that no rate was given,
  // which differs from a rate of 0. data_fim and ultima_cobranca also start as null, so code that
  // compares dates must handle that case. status and ativo are independent columns.
  t.push_back(entidade("contratos", {
      inteiro("pessoa_id").obrigatoria().indexada().referencia_a("pessoas"),
      texto("titulo", 150).obrigatoria(),
      texto("descricao", 1000),
      texto("tipo_valor", 10).obrigatoria().com_padrao(txt("Fixo")),
      decimal("valor", 18, 2).obrigatoria().com_padrao(dec(0)),
      inteiro("dia_vencimento").obrigatoria().com_padrao(num(1)),
      texto("periodicidade", 12).obrigatoria().com_padrao(txt("Mensal")),
      instante("data_inicio").obrigatoria().padrao_agora(),
      instante("data_fim"),
      texto("status", 12).obrigatoria().com_padrao(txt("Ativo")),
      instante("ultima_cobranca"),
      texto("observacao", 1000),
      booleano("automacao_ativa").obrigatoria().com_padrao(FALSO),
      inteiro("servico_id").referencia_a("servicos"),
      decimal("aliquota_iss_override", 7, 4),
      texto("texto_resumo_trabalho", 2000),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // The price has two decimal places and the quantity three, so 1.125 units fit without rounding.
  // quantidade_contratada may be null, and a calculation must treat that apart from zero. ordem
  // starts at 0 and is not unique, so several items can share a position and a listing needs a
  // second sort key to be stable.
  t.push_back(entidade("itens_contrato", {
      inteiro("contrato_id").obrigatoria().indexada().referencia_a("contratos"),
      texto("descricao", 200).obrigatoria(),
      texto("unidade", 6).obrigatoria().com_padrao(txt("un")),
      decimal("preco_unitario", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("quantidade_contratada", 12, 3),
      inteiro("ordem").obrigatoria().com_padrao(num(0)),
  }));

  // The row keeps only the schedule and its progress; the contracts it covers are in
  // tarefa_faturamento_itens. ultima_execucao and competencia_atual have no default, so both are
  // null in a new task until something writes them.
  t.push_back(entidade("tarefas_faturamento", {
      texto("nome", 150).obrigatoria(),
      texto("tipo", 16).obrigatoria().com_padrao(txt("NfseComBoleto")),
      inteiro("dia_execucao").obrigatoria().com_padrao(num(5)),
      instante("ultima_execucao"),
      instante("competencia_atual"),
      texto("observacao", 1000),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // Link table between billing tasks and contracts: one task can have several contracts, and one
  // contract can appear in several tasks. Both sides are required, so a row can't point at only
  // one of them, and each has its own index so that the link can be searched from either end.
  t.push_back(entidade("tarefa_faturamento_itens", {
      inteiro("tarefa_faturamento_id").obrigatoria().indexada().referencia_a("tarefas_faturamento"),
      inteiro("contrato_id").obrigatoria().indexada().referencia_a("contratos"),
  }));

  t.push_back(entidade("meios_pagamento", {
      texto("nome", 60).obrigatoria(),
      texto("tipo", 20).obrigatoria().com_padrao(txt("Outros")),
      inteiro("ordem").obrigatoria().com_padrao(num(0)),
      booleano("aceita_parcelas").obrigatoria().com_padrao(FALSO),
      texto("escopo", 12).obrigatoria().com_padrao(txt("Todos")),
      texto("terminais", 2000),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // The defaults describe one instalment with 30 days to the first due date. intervalo_dias is
  // filled even when there is a single instalment, and both rates start at zero, so a calculation
  // over these columns has no null to handle.
  t.push_back(entidade("condicoes_pagamento", {
      texto("nome", 60).obrigatoria(),
      inteiro("numero_parcelas").obrigatoria().com_padrao(num(1)),
      inteiro("primeiro_vencimento_dias").obrigatoria().com_padrao(num(30)),
      inteiro("intervalo_dias").obrigatoria().com_padrao(num(30)),
      decimal("taxa_juros_mensal", 7, 4).obrigatoria().com_padrao(dec(0)),
      decimal("percentual_entrada", 7, 4).obrigatoria().com_padrao(dec(0)),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  return t;
}

// Pessoas e as suas listas possuídas (endereços, telefones, e-mails).
std::vector<Tabela> tabelas_pessoas() {
  std::vector<Tabela> t;
  // The roles are independent flags, so one row can be customer and supplier at once, and a row
  // inserted with the defaults has no role at all. cpf_cnpj fits the 14 digits of a CNPJ without
  // punctuation; it is indexed for searching but not unique, so the schema accepts repeated
  // documents as well as null ones.
  t.push_back(entidade("pessoas", {
      texto("nome_razao_social", 150).obrigatoria(),
      texto("apelido_nome_fantasia", 150),
      texto("cpf_cnpj", 14).indexada(),
      booleano("pessoa_fisica").obrigatoria().com_padrao(VERDADEIRO),
      texto("ie_rg", 30),
      inteiro("tipo_contribuinte").obrigatoria().com_padrao(num(0)),
      inteiro("regime_tributario").obrigatoria().com_padrao(num(1)),
      booleano("e_cliente").obrigatoria().com_padrao(FALSO),
      booleano("e_fornecedor").obrigatoria().com_padrao(FALSO),
      booleano("e_vendedor").obrigatoria().com_padrao(FALSO),
      booleano("e_transportadora").obrigatoria().com_padrao(FALSO),
      booleano("e_operador").obrigatoria().com_padrao(FALSO),
      booleano("e_funcionario").obrigatoria().com_padrao(FALSO),
      booleano("e_tecnico").obrigatoria().com_padrao(FALSO),
      booleano("e_administrador").obrigatoria().com_padrao(FALSO),
      instante("cliente_desde").obrigatoria().padrao_agora(),
      instante("aniversario"),
      booleano("estrangeiro").obrigatoria().com_padrao(FALSO),
      texto("inscricao_municipal", 30),
      texto("suframa", 20),
      texto("cnae", 10),
      texto("natureza_juridica", 10),
      texto("rntrc", 20),
      texto("website", 150),
      texto("observacoes", 2000),
      decimal("limite_credito", 18, 2).obrigatoria().com_padrao(dec(0)),
      inteiro("pontos").obrigatoria().com_padrao(num(0)),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));
  // pais has a default but is not obrigatoria(), so an explicit null is still accepted. The other
  // address parts are optional too; only pessoa_id and tipo are required. cep has room for the
  // hyphen, as in 01001-000, which takes nine characters.
  t.push_back(entidade("pessoa_enderecos", {
      inteiro("pessoa_id").obrigatoria().indexada().referencia_a("pessoas"),
      texto("tipo", 12).obrigatoria().com_padrao(txt("Padrao")),
      texto("descricao", 80),
      texto("cep", 9),
      texto("logradouro", 150),
      texto("numero", 20),
      texto("complemento", 80),
      texto("ponto_ref", 120),
      texto("bairro", 80),
      texto("cidade", 80),
      texto("cod_municipal", 7),
      texto("uf", 2),
      texto("pais", 60).com_padrao(txt("Brasil")),
  }));
  // numero is required here, while in pessoa_enderecos the column of the same name is the optional
  // house number. A person can have several rows, and none is marked as the main one.
  t.push_back(entidade("pessoa_telefones", {
      inteiro("pessoa_id").obrigatoria().indexada().referencia_a("pessoas"),
      texto("numero", 20).obrigatoria(),
      texto("tipo", 12).obrigatoria().com_padrao(txt("Celular")),
      texto("descricao", 80),
  }));
  t.push_back(entidade("pessoa_emails", {
      inteiro("pessoa_id").obrigatoria().indexada().referencia_a("pessoas"),
      texto("endereco", 150).obrigatoria(),
      texto("tipo", 12).obrigatoria().com_padrao(txt("Comercial")),
      texto("descricao", 80),
  }));
  return t;
}

// Movimentações de estoque. venda_id é escrito pelo programa de ponto de venda; a tabela das
// vendas é de outra área e a chave estrangeira só pode ser declarada quando ela estiver no
// catálogo.
std::vector<Tabela> tabelas_estoque() {
  std::vector<Tabela> t;
  // tipo, quantidade and estoque_apos are required and have no default, so whoever inserts a
  // movement must also supply the resulting balance. Storing that balance in each row lets the
  // history be read without adding up the earlier movements, but changing an old row does not
  // correct the ones after it.
  t.push_back(entidade("movimentacoes_estoque", {
      inteiro("produto_id").obrigatoria().indexada().referencia_a("produtos"),
      texto("tipo", 10).obrigatoria(),
      decimal("quantidade", 12, 3).obrigatoria(),
      decimal("estoque_apos", 12, 3).obrigatoria(),
      texto("motivo", 200).obrigatoria().com_padrao(txt("")),
      inteiro("venda_id").indexada(),
  }));
  return t;
}

}  // namespace quelta::modelos
