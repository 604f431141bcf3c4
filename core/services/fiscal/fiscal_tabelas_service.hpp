// Tabelas de apoio fiscal: os CFOP (lista fixa semeada em todo banco de empresa, busca e
// conferência do código) e a tabela IBPT (importada do CSV trimestral por UF e aplicada ao
// percentual de tributos dos produtos).
//
//   database::Sessao s = database::nova_sessao();
//   Json r = fiscal::importar_ibpt(s, bytes_do_arquivo, "SP");  // importados, substituidos ...
//   Json a = fiscal::aplicar_ibpt_nos_produtos(s, "SP");          // atualizados, sem_ncm ...
//
// Funções sem estado próprio; cada chamada usa a sessão que recebe (uma thread por sessão).
#pragma once

#include "core/comum/valor.hpp"
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/comum/erros.hpp"
#include "core/database/sessao.hpp"

namespace quelta::fiscal {

// Arquivo IBPT recusado (vazio, sem coluna de NCM, sem nenhuma linha com NCM).
class ImportacaoInvalidaError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Tipo ("Entrada"/"Saida") e escopo ("Estadual"/"Interestadual"/"Exterior") pelo 1º dígito.
std::pair<std::string, std::string> classificar_cfop(std::string_view codigo);
// Acrescenta os CFOP da lista fixa que faltam (os existentes ficam como estão). Devolve quantos.
int semear_cfops(database::Sessao& s);
// Põe semear_cfops no gancho de preparo dos bancos de empresa. Chamar na partida, antes de abrir
// o primeiro banco (main e os ambientes de teste que abrem o programa inteiro).
void registrar_semeador_cfops();
// Lista de CFOP ativos, por código: {codigo, descricao, tipo, escopo, gera_estoque, gera_financeiro}.
Json buscar_cfops(database::Sessao& s, std::string_view filtro = "", std::string_view tipo = "");
// O CFOP do código (aparado), ativo ou não: {codigo, descricao, tipo, escopo}; vazio se não há.
std::optional<Json> validar_cfop(database::Sessao& s, std::string_view codigo);
// Importa o CSV do IBPT (bytes do arquivo) substituindo, por UF, as linhas que havia. Devolve
// {importados, substituidos, ufs, versao}.
Json importar_ibpt(database::Sessao& s, std::string_view conteudo, std::string_view uf_padrao = "");
// Carga do NCM: {ncm, descricao, federal, estadual, municipal, total, versao} (decimais como números).
std::optional<Json> aliquota_por_ncm(database::Sessao& s, std::string_view ncm,
                                               std::string_view uf = "", bool importado = false);
// Grava o total da carga no percentual_tributos dos produtos ativos. Devolve
// {produtos, atualizados, sem_ncm, sem_tabela}.
Json aplicar_ibpt_nos_produtos(database::Sessao& s, std::string_view uf = "");
// {cfops, ibpt_registros, ibpt_ufs, ibpt_versao}.
Json estado_das_tabelas(database::Sessao& s);

}  // namespace quelta::fiscal
