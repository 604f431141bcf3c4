// Tabelas dos documentos fiscais da empresa: notas de entrada e de saída com os seus itens, NFS-e
// emitidas e tomadas, CT-e e as manifestações do destinatário. O PDV abre o mesmo arquivo (as
// vendas apontam para notas_saida por número solto), por isso nomes, tamanhos e padrões ficam
// como o outro programa espera.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

namespace {

// Monetary column that is required and starts at 0, so an omitted amount is stored as zero and not
// as null. Where the difference between zero and unknown matters, the column is declared directly
// with decimal instead.
Coluna dinheiro(std::string nome) {
  return decimal(std::move(nome), 18, 2).obrigatoria().com_padrao(dec(0));
}

// As duas notas: identificação, o que é próprio de cada uma e os totais no fim.
std::vector<Coluna> nota(const std::vector<Coluna>& proprias) {
  // These 8 columns open both notes. numero and chave may be null, so a draft can be saved before
  // it has either. modelo and finalidade are required but have defaults, so a note of another kind
  // must set them explicitly.
  std::vector<Coluna> c = {
      texto("numero", 12).indexada(),
      texto("serie", 4),
      texto("chave", 44).indexada(),
      texto("modelo", 2).obrigatoria().com_padrao(txt("55")),
      texto("cfop", 4),
      texto("natureza", 80),
      texto("finalidade", 14).obrigatoria().com_padrao(txt("Normal")),
      texto("forma_pagamento", 20),
  };
  // The columns passed in go in the middle, so their number decides where the closing ones fall:
  // notas_entrada gets 8 + 5 + 5 = 18 and notas_saida 8 + 10 + 5 = 23.
  c.insert(c.end(), proprias.begin(), proprias.end());
  // The elements of a braced list are const, so each is copied, not moved, into x and then into c.
  // The list lives until the loop ends. Anything added to it appears at the end of both notes.
  for (Coluna x : {dinheiro("valor_produtos"), dinheiro("valor_desconto"), dinheiro("valor_total"),
                   texto("observacao", 2000), booleano("ativo").obrigatoria().com_padrao(VERDADEIRO)})
    c.push_back(x);
  return c;
}

// Itens de entrada e de saída têm o mesmo desenho; só a chave do pai muda.
Tabela itens_nota(std::string nome, std::string dono, std::string tabela_dono) {
  // dono must be the column that refers to tabela_dono, as in "nota_entrada_id" and
  // "notas_entrada". valor_unitario is declared with 4 where the amounts use 2, so a unit price
  // can carry more decimals than the line total. origem and aliquota_icms are optional, so null
  // there means not informed, which differs from 0; the tax amounts, made with dinheiro, cannot
  // show that difference.
  return entidade(std::move(nome), {
      inteiro(dono).obrigatoria().indexada().referencia_a(tabela_dono),
      inteiro("produto_id").referencia_a("produtos"),
      inteiro("sequencia").obrigatoria().com_padrao(num(0)),
      texto("descricao", 200).obrigatoria(),
      texto("cfop", 4),
      decimal("quantidade", 12, 3).obrigatoria().com_padrao(dec(1)),
      decimal("valor_unitario", 18, 4).obrigatoria().com_padrao(dec(0)),
      dinheiro("desconto"),
      dinheiro("frete"),
      dinheiro("seguro"),
      dinheiro("outras_despesas"),
      dinheiro("valor_total"),
      texto("ncm", 8),
      texto("cest", 7),
      texto("cst_icms", 3),
      inteiro("origem"),
      dinheiro("base_calculo_icms"),
      dinheiro("valor_icms"),
      decimal("aliquota_icms", 7, 4),
      dinheiro("valor_icms_st"),
      dinheiro("valor_ipi"),
      dinheiro("valor_pis"),
      dinheiro("valor_cofins"),
  });
}
}  // namespace

// Each note is pushed just before its items, which refer to it. The remaining tables do not refer
// to one another, only to tables declared in other areas.
std::vector<Tabela> tabelas_fiscal_notas() {
  std::vector<Tabela> t;

  // data_emissao falls back to the current moment when omitted, so an entry typed from a
  // supplier's note must pass the real date. data_entrada has no default and stays null until it
  // is filled in.
  t.push_back(entidade("notas_entrada", nota({
      inteiro("fornecedor_id").referencia_a("pessoas"),
      instante("data_emissao").obrigatoria().padrao_agora(),
      instante("data_entrada"),
      texto("status", 12).obrigatoria().com_padrao(txt("Rascunho")),
      texto("xml_original", 0),
  })));
  t.push_back(itens_nota("itens_nota_entrada", "nota_entrada_id", "notas_entrada"));

  // A new row starts as "Rascunho" with protocolo, data_autorizacao, motivo_rejeicao and
  // xml_autorizado null, so those four can be filled later as the note advances. status is
  // declared here and in notas_entrada separately, so a change of its size or default must be made
  // in both.
  t.push_back(entidade("notas_saida", nota({
      inteiro("ind_presenca").obrigatoria().com_padrao(num(1)),
      inteiro("cliente_id").referencia_a("pessoas"),
      inteiro("vendedor_id").referencia_a("pessoas"),
      texto("status", 12).obrigatoria().com_padrao(txt("Rascunho")),
      texto("protocolo", 20),
      instante("data_autorizacao"),
      texto("motivo_rejeicao", 500),
      instante("data_emissao").obrigatoria().padrao_agora(),
      instante("data_saida"),
      texto("xml_autorizado", 0),
  })));
  t.push_back(itens_nota("itens_nota_saida", "nota_saida_id", "notas_saida"));

  // ordem_servico_id: a ordem de serviço que gerou a nota (a tabela das ordens vem antes no
  // catálogo). O número é dado na criação e trocado pelo da prefeitura na autorização.
  t.push_back(entidade("nfse_documentos", {
      texto("operacao", 10).obrigatoria().com_padrao(txt("Prestado")),
      texto("padrao", 10).obrigatoria().com_padrao(txt("Nacional")),
      texto("status", 16).obrigatoria().com_padrao(txt("Rascunho")),
      inteiro("numero").obrigatoria().indexada().com_padrao(num(0)),
      texto("serie", 6),
      texto("codigo_verificacao", 30),
      texto("chave", 50),
      texto("protocolo", 30),
      inteiro("rps_numero").obrigatoria().com_padrao(num(0)),
      texto("rps_serie", 6),
      instante("data_emissao").obrigatoria().padrao_agora(),
      instante("data_competencia").obrigatoria().padrao_agora(),
      texto("prestador_nome", 150),
      texto("prestador_cpf_cnpj", 14),
      texto("tomador_nome", 150),
      texto("tomador_cpf_cnpj", 14),
      texto("tomador_email", 150),
      inteiro("cliente_id").referencia_a("pessoas"),
      inteiro("fornecedor_id").referencia_a("pessoas"),
      inteiro("servico_id").referencia_a("servicos"),
      texto("item_lista_servico", 10),
      texto("ctiss_codigo", 6),
      texto("discriminacao", 2000).obrigatoria().com_padrao(txt("")),
      dinheiro("valor_servicos"),
      dinheiro("valor_deducoes"),
      dinheiro("desconto_incondicionado"),
      dinheiro("base_calculo"),
      decimal("aliquota_iss", 7, 4).obrigatoria().com_padrao(dec(0)),
      dinheiro("valor_iss"),
      booleano("iss_retido").obrigatoria().com_padrao(Valor(false)),
      inteiro("exigibilidade").obrigatoria().com_padrao(num(1)),
      dinheiro("valor_pis"),
      dinheiro("valor_cofins"),
      dinheiro("valor_inss"),
      dinheiro("valor_ir"),
      dinheiro("valor_csll"),
      dinheiro("valor_liquido"),
      texto("motivo_rejeicao", 500),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
      inteiro("ordem_servico_id").referencia_a("ordens_servico"),
      texto("numero_lote", 20),
      texto("xml_rps", 0),
      texto("xml_nfse", 0),
      instante("data_autorizacao"),
      instante("data_cancelamento"),
  }));

  // Nothing here refers to another table: carrier, sender and recipient are kept as text, so a
  // CT-e can be stored without any of them being registered. chave_nfe_referenciada has room for a
  // single 44-character key. chave is indexed but may be null, and uniqueness is not declared.
  t.push_back(entidade("cte_documentos", {
      texto("chave", 44).indexada(),
      texto("numero", 12),
      texto("serie", 4),
      texto("cfop", 4),
      texto("natureza_operacao", 80),
      instante("data_emissao").obrigatoria().padrao_agora(),
      texto("protocolo", 20),
      inteiro("status_sefaz").obrigatoria().com_padrao(num(0)),
      texto("papel_empresa", 16),
      texto("transportadora_cnpj", 14),
      texto("transportadora_nome", 150),
      texto("remetente_nome", 150),
      texto("destinatario_nome", 150),
      dinheiro("valor_prestacao"),
      dinheiro("valor_carga"),
      texto("chave_nfe_referenciada", 44),
      texto("xml_original", 0),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // The event is tied to its note by chave as text, not by a foreign key, so it can be recorded
  // for a note that was never entered in notas_entrada. chave is not unique, so the same note can
  // have several rows, with tipo_evento and sequencia to tell them apart. valor_nfe uses decimal
  // directly and may be null, so an unknown amount is not shown as zero.
  t.push_back(entidade("manifestacoes", {
      texto("chave", 44).obrigatoria().indexada(),
      texto("tipo_evento", 24).obrigatoria().com_padrao(txt("CienciaOperacao")),
      texto("justificativa", 255),
      inteiro("sequencia").obrigatoria().com_padrao(num(1)),
      instante("data_evento").obrigatoria().padrao_agora(),
      texto("status", 12).obrigatoria().com_padrao(txt("Pendente")),
      texto("protocolo", 20),
      texto("mensagem_retorno", 500),
      texto("nome_emitente", 150),
      texto("cnpj_emitente", 14),
      decimal("valor_nfe", 18, 2),
      instante("data_emissao_nfe"),
      texto("nsu", 20),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));
  return t;
}

}  // namespace quelta::modelos
