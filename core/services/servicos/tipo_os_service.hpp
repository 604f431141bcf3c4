// Tipos de ordem de serviço: a semeadura do catálogo embutido em cada banco de empresa, a lista
// da central de módulos, o liga/desliga e os campos do formulário dinâmico da ordem.
//
//   tipo_os_service::semear_tipos_os(s);                 // na abertura de cada banco de empresa
//   auto t = tipo_os_service::alternar_ativo(s, id, true);
//   auto campos = tipo_os_service::campos_do_tipo(s, id);
//
// Funções sobre a sessão dada (uma thread por vez).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::tipo_os_service {

using database::Registro;
using database::Sessao;

// O espaço de nomes dos uuids dos tipos e campos semeados: uuid5(DNS, "tipos-os.quelta").
std::string espaco_uuid_tipos_os();
// Uuid de um tipo do catálogo (pela chave) e de um campo dele (chave e nome do campo).
std::string uuid_do_tipo(std::string_view chave);
std::string uuid_do_campo(std::string_view chave, std::string_view nome);

// Cria os tipos que faltam (desligados) e acerta os campos dos que existem pelo catálogo; nunca
// muda `ativo`, nome, categoria nem CNAE de um tipo gravado. Tudo numa escrita (BEGIN IMMEDIATE,
// com a leitura feita já sob a trava); commit só quando algo mudou. Devolve os tipos criados.
int semear_tipos_os(Sessao& s);
// Registra a semeadura para todo banco de empresa aberto daqui em diante.
void registrar_semeador_tipos_os();

// Todos os tipos, ligados ou não, por categoria e nome.
std::vector<Registro> listar_tipos(Sessao& s);
// Liga ou desliga o tipo e faz commit; vazio quando o tipo não existe.
std::optional<Registro> alternar_ativo(Sessao& s, int64_t tipo_id, bool ativo);
// Os campos do tipo na ordem do formulário; vazio quando o tipo não existe.
std::vector<Registro> campos_do_tipo(Sessao& s, int64_t tipo_id);

// Os nomes da lista separada por vírgulas, aparados, sem os vazios (etapas, opções, documentos).
std::vector<std::string> separar(std::string_view lista);

}  // namespace quelta::tipo_os_service
