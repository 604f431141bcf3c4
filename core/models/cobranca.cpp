// Tabelas da cobrança bancária: contas de cobrança (o cedente e os dados do banco), os boletos,
// as instruções ao banco sobre boletos já registrados, os arquivos de remessa gerados e as
// credenciais das interfaces de cobrança dos bancos (estas ficam na máquina que registra e não
// sincronizam).
//
// `boletos.parcela_id` fica sem chave estrangeira: apagar um boleto não mexe na parcela e a
// parcela guarda o seu próprio `boleto_id`.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

namespace {
// For amounts that must have a value: a sum over them meets no null. Amounts whose absence means
// something, such as boletos.valor_pago, are declared with decimal() directly.
Coluna dinheiro(const char* nome) { return decimal(nome, 18, 2).obrigatoria().com_padrao(dec(0)); }
// Stays nullable and without a default, so "not given" can be told from a rate of 0.
Coluna percentual(const char* nome) { return decimal(nome, 7, 4); }
// Starts active; credenciais_api_banco declares its own column because it needs the opposite
// default.
Coluna ativo() { return booleano("ativo").obrigatoria().com_padrao(VERDADEIRO); }
}  // namespace

std::vector<Tabela> tabelas_cobranca() {
  std::vector<Tabela> t;
  // The two counters start one apart: proximo_nosso_numero at 1 and numero_remessa_atual at 0, so
  // they can't be read or advanced by the same convention. The check digits, the agreement and the
  // interest and fine rates may be null, unlike the branch, account and portfolio.
  t.push_back(entidade("contas_cobranca", {
      texto("nome", 80).obrigatoria(),
      texto("banco", 20).obrigatoria().com_padrao(txt("Itau")),
      texto("agencia", 12).obrigatoria().com_padrao(txt("")),
      texto("agencia_dv", 2),
      texto("conta", 20).obrigatoria().com_padrao(txt("")),
      texto("conta_dv", 2),
      texto("carteira", 10).obrigatoria().com_padrao(txt("")),
      texto("variacao_carteira", 10),
      texto("convenio", 20),
      texto("codigo_cedente", 20),
      texto("cedente_nome", 120).obrigatoria().com_padrao(txt("")),
      texto("cedente_cpf_cnpj", 14).obrigatoria().com_padrao(txt("")),
      texto("layout", 10).obrigatoria().com_padrao(txt("Cnab240")),
      texto("especie_documento", 4).obrigatoria().com_padrao(txt("DM")),
      texto("local_pagamento", 150).com_padrao(txt("Pagável em qualquer banco até o vencimento.")),
      texto("instrucao1", 150),
      texto("instrucao2", 150),
      inteiro("dias_protesto").obrigatoria().com_padrao(num(0)),
      percentual("juros_mora_mensal"),
      percentual("multa_percentual"),
      inteiro("proximo_nosso_numero").obrigatoria().com_padrao(num(1)),
      inteiro("numero_remessa_atual").obrigatoria().com_padrao(num(0)),
      ativo(),
  }));
  // quantidade_boletos and valor_total are stored values, not calculated from the slips, so
  // changing which slips belong to a file means updating them as well. data_envio has no default
  // and is null while nothing records a sending.
  t.push_back(entidade("remessas_boleto", {
      inteiro("conta_cobranca_id").indexada().referencia_a("contas_cobranca"),
      inteiro("numero_sequencial").obrigatoria().com_padrao(num(1)),
      texto("layout", 10).obrigatoria().com_padrao(txt("Cnab240")),
      texto("nome_arquivo", 80).obrigatoria().com_padrao(txt("")),
      texto("caminho_arquivo", 300),
      instante("data_geracao").obrigatoria().padrao_agora(),
      inteiro("quantidade_boletos").obrigatoria().com_padrao(num(0)),
      dinheiro("valor_total"),
      booleano("enviada").obrigatoria().com_padrao(FALSO),
      instante("data_envio"),
      ativo(),
  }));
  // remessa_boleto_id is nullable, so a slip can exist before it belongs to a file. cliente_id is
  // optional too, and the row has its own sacado and sacado_cpf_cnpj, which do not follow later
  // changes to the person. nosso_numero is indexed but not unique, so a search by it may return
  // more than one row. linha_digitavel has room for its 47 digits with the usual dots and spaces,
  // 54 characters in all.
  t.push_back(entidade("boletos", {
      inteiro("cliente_id").indexada().referencia_a("pessoas"),
      inteiro("conta_cobranca_id").indexada().referencia_a("contas_cobranca"),
      inteiro("parcela_id").indexada(),
      texto("banco", 20).obrigatoria().com_padrao(txt("Itau")),
      texto("carteira", 10),
      texto("nosso_numero", 20).indexada(),
      texto("numero_documento", 20),
      texto("linha_digitavel", 60),
      texto("codigo_barras", 50),
      dinheiro("valor"),
      instante("data_emissao").obrigatoria().padrao_agora(),
      instante("data_vencimento").obrigatoria().padrao_agora().indexada(),
      decimal("desconto", 18, 2),
      percentual("multa"),
      percentual("juros"),
      texto("status", 14).obrigatoria().com_padrao(txt("Emitido")),
      texto("motivo_rejeicao", 200),
      instante("data_pagamento"),
      decimal("valor_pago", 18, 2),
      inteiro("remessa_boleto_id").indexada().referencia_a("remessas_boleto"),
      texto("instrucoes", 300),
      texto("pix_payload", 600),
      texto("pix_txid", 40),
      instante("email_enviado_em"),
      texto("email_enviado_para", 200),
      texto("sacado", 120),
      texto("sacado_cpf_cnpj", 14),
      ativo(),
  }));
  // The instruction has its own remessa_boleto_id, so the file that carries it can differ from the
  // one that carried the slip. novo_vencimento is nullable because the default movement, "Baixa",
  // has no new date to give.
  t.push_back(entidade("instrucoes_boleto", {
      inteiro("boleto_id").obrigatoria().indexada().referencia_a("boletos"),
      texto("movimento", 20).obrigatoria().com_padrao(txt("Baixa")),
      instante("novo_vencimento"),
      texto("motivo", 200),
      texto("status", 10).obrigatoria().com_padrao(txt("Pendente")),
      inteiro("remessa_boleto_id").indexada().referencia_a("remessas_boleto"),
      ativo(),
  }));
  // A new row starts inactive and in "Homologacao", so both columns have to be changed before it
  // counts as an active production credential. The table has the same base columns as the others,
  // pendente_sincronizacao included, so this declaration alone does not keep it out of
  // synchronisation.
  t.push_back(entidade("credenciais_api_banco", {
      inteiro("conta_cobranca_id").indexada().referencia_a("contas_cobranca"),
      texto("ambiente", 12).obrigatoria().com_padrao(txt("Homologacao")),
      texto("client_id", 200),
      texto("client_secret", 300),
      texto("url_token", 300),
      texto("url_base", 300),
      texto("escopos", 300),
      texto("certificado_pem", 300),
      texto("chave_pem", 300),
      booleano("ativo").obrigatoria().com_padrao(FALSO),
  }));
  return t;
}

}  // namespace quelta::modelos
