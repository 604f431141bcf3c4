// Importação do XML de NF-e do fornecedor como nota de entrada em "Rascunho": o fornecedor é
// achado (ou criado) pelo CPF/CNPJ do emitente, cada item casado com o produto pelo código de
// barras, e os impostos dos grupos (ICMS de qualquer variante, CSOSN do Simples, IPI, PIS,
// COFINS) e os totais lidos do documento. O estoque só entra quando a nota é escriturada.
//
//   database::Sessao s = database::nova_sessao();
//   auto previa = fiscal::previsualizar_xml(s, fiscal::ler_arquivo_xml(caminho));  // nada grava
//   fiscal::NotaImportada n = fiscal::importar_arquivo(s, caminho);               // grava tudo
//   n.nota.id(); n.itens.size();
//
// Funções sem estado próprio; cada chamada usa a sessão que recebe (uma thread por sessão).
// ler_nfe não toca no banco e serve a qualquer thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/database/sessao.hpp"

namespace quelta::fiscal {

// XML recusado (arquivo ausente ou grande demais, XML malformado ou com DOCTYPE, sem NF-e, já
// importado, sem itens). O texto vai à página como está.
class XmlInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Maior arquivo aceito. Uma NF-e com os 990 itens que o leiaute permite fica bem abaixo disto;
// o limite só existe para um arquivo qualquer não ocupar a memória do programa.
inline constexpr size_t TAMANHO_MAXIMO_XML = 5u * 1024u * 1024u;

struct EmitenteLido {
  std::string documento;  // CPF/CNPJ na forma gravada nas pessoas; vazio quando não há
  std::string nome;
  std::string ie;  // vazio quando não há
};

struct ItemLido {
  int sequencia = 0;
  std::string descricao, cfop, ncm, cest;
  std::string codigo_barras;  // cEAN, ou cProd quando cEAN é vazio ou "SEM GTIN"
  Decimal quantidade = Decimal::de_inteiro(1);
  Decimal valor_unitario, desconto, frete, seguro, outras_despesas, valor_total;
  std::string cst_icms;  // CST, senão CSOSN; vazio quando não há
  std::optional<int64_t> origem;
  Decimal base_calculo_icms, valor_icms, valor_icms_st;
  std::optional<Decimal> aliquota_icms;
  Decimal valor_ipi, valor_pis, valor_cofins;
};

// A NF-e como o documento a traz, antes de tocar no banco.
struct NfeLida {
  std::string chave;  // Id de infNFe sem "NFe"; vazio quando não há
  std::string numero, serie, modelo, natureza;
  Instante data_emissao;
  std::optional<EmitenteLido> emitente;  // vazio sem o elemento emit
  std::vector<ItemLido> itens;
  Decimal valor_produtos, valor_desconto, valor_total;
};

// Os bytes do arquivo como texto UTF-8 (a marca de ordem de bytes sai; o que não é UTF-8 válido
// é lido como Latin-1). Arquivo ausente ou acima de TAMANHO_MAXIMO_XML: XmlInvalidoError.
std::string ler_arquivo_xml(const std::string& caminho);

// Lê a NF-e do texto (nfeProc ou NFe sozinha; elementos pelo espaço de nomes da NF-e, com ou sem
// prefixo). XML malformado, com DOCTYPE, grande demais, sem infNFe ou sem itens: XmlInvalidoError;
// pICMS ilegível: ValorInvalidoError (a ponte responde como falha geral da importação).
NfeLida ler_nfe(std::string_view xml);

// O que importar_xml gravou: a nota, os itens na ordem do documento e o fornecedor (vazio quando o
// XML não tem emitente).
struct NotaImportada {
  database::Registro nota;
  std::vector<database::Registro> itens;
  std::optional<database::Registro> fornecedor;
};

// Importa o texto: numa só transação de escrita confere a duplicidade pela chave, acha ou cria o
// fornecedor e grava a nota com os itens. Qualquer falha desfaz tudo.
NotaImportada importar_xml(database::Sessao& s, std::string_view xml);
// ler_arquivo_xml seguido de importar_xml.
NotaImportada importar_arquivo(database::Sessao& s, const std::string& caminho);

// O que a importação faria, sem gravar: {chave, numero, serie, modelo, natureza, data_emissao,
// fornecedor: {id|null, nome, documento, novo}, itens: [campos do item, codigo_barras,
// produto_id|null, produto (descrição)|null], valor_produtos, valor_desconto, valor_total,
// duplicada: número da nota já importada com a mesma chave, ou null}.
Json previsualizar_xml(database::Sessao& s, std::string_view xml);

}  // namespace quelta::fiscal
